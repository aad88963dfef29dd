// The catalog functions end to end, through the exported names, against the SQL test
// server's dictionary: each answer compared with what SQLite's own pragmas say of a small
// schema, names with quotes reaching the server only as data, the statement's states, and
// every answer's column names and types as ODBC documents them.
#include "zephcli.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cm/cmp/cmp.h"
#include "ul/ulc/ulc_test_api.h"
#include "ul/uln/uln_test_trace.h"

namespace {

using zeph::test::ApiTest;
using zeph::test::diagOf;
using zeph::test::text;

using Row = std::vector<std::string>;
using Rows = std::vector<Row>;

const char *const kNull = "<null>";

// Tables and views, a two-column primary key, a rowid key, foreign keys with each delete
// rule, unique and plain indexes, and names holding "_" and "%".
const char kSchema[] =
    "CREATE TABLE dept (id INTEGER PRIMARY KEY, name VARCHAR(30) NOT NULL);"
    "CREATE UNIQUE INDEX dept_name ON dept (name);"
    "CREATE TABLE emp (eno INTEGER NOT NULL, ver SMALLINT NOT NULL, dept_id INTEGER REFERENCES dept (id) ON DELETE "
    "CASCADE, boss INTEGER REFERENCES dept (id) ON DELETE SET NULL, mentor INTEGER REFERENCES dept (id), "
    "note VARCHAR(40) DEFAULT 'none', PRIMARY KEY (eno, ver));"
    "CREATE INDEX emp_note ON emp (note DESC, dept_id);"
    "CREATE TABLE task (eno INTEGER, ver SMALLINT, FOREIGN KEY (eno, ver) REFERENCES emp (eno, ver));"
    "CREATE TABLE a_b (x INTEGER);"
    "CREATE TABLE axb (y INTEGER);"
    "CREATE TABLE \"p%q\" (z INTEGER);"
    "CREATE VIEW dept_names AS SELECT name FROM dept;";

// A stored function and a procedure with an input, an output and a cursor parameter, and
// one grant on emp (table 5: the dictionary numbers the tables in name order).
const char kDictionary[] =
    "INSERT INTO SYS_PROCEDURES_ VALUES (1, 2, 'ADD_ONE', 1, 4, 0, 0, 0), (2, 2, 'LOG_IT', 0, NULL, 0, 0, 0);"
    "INSERT INTO SYS_PROC_PARAS_ VALUES (1, 'N', 1, 0, 4, 0, 0, 0, NULL), (2, 'MSG', 1, 0, 12, 40, 40, 0, NULL),"
    " (2, 'CNT', 2, 1, 4, 0, 0, 0, NULL), (2, 'CUR', 3, 1, 1000004, 0, 0, 0, NULL);"
    "INSERT INTO SYS_PRIVILEGES_ VALUES (1, 1, 'SELECT'), (2, 1, 'INSERT');"
    "INSERT INTO SYS_GRANT_OBJECT_ VALUES (1, 2, 1, 2, 5, 'T', 1), (1, 2, 2, 2, 3, 'T', 0);";

class CatalogTest : public ApiTest {
protected:
    std::string initSql() const override { return kSchema; }
    // The grants in these rows name their table by number, so they depend on kSchema: in name
    // order a_b is 1, axb 2, dept 3, the view dept_names 4 and emp 5. A new table or view that
    // sorts before emp shifts the numbers, and the privileges test then finds its grants on other
    // tables.
    void        configure(zeph::test::SqlServerConfig &aConfig) const override { aConfig.mDictionarySql = kDictionary; }

    void TearDown() override
    {
        if (mPragmas != nullptr) {
            sqlite3_close(mPragmas);
        }
        ApiTest::TearDown();
    }

    // The rows of the statement's open cursor as text, and its column names.
    Rows fetchAll(SQLHSTMT aStmt, std::vector<std::string> *aNames = nullptr)
    {
        // Stays 0 if the count can't be had, so both column loops are skipped after the failure is
        // reported.
        SQLSMALLINT sCount = 0;
        EXPECT_EQ(SQLNumResultCols(aStmt, &sCount), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, aStmt);
        // Columns are described only when the caller wants names. ODBC numbers them from 1, unlike
        // the 0-based positions that project takes.
        for (SQLUSMALLINT i = 1; aNames != nullptr && i <= sCount; i++) {
            SQLCHAR     sName[128] = "";
            SQLSMALLINT sLength = 0, sType = 0, sDigits = 0, sNullable = 0;
            SQLULEN     sSize = 0;
            EXPECT_EQ(SQLDescribeCol(aStmt, i, sName, sizeof(sName), &sLength, &sType, &sSize, &sDigits, &sNullable),
                      SQL_SUCCESS);
            // Names are appended, so a caller that passes the same vector twice has to clear it in
            // between.
            aNames->emplace_back(reinterpret_cast<char *>(sName));
        }
        Rows      sRows;
        SQLRETURN sRc;
        // Only a plain SQL_SUCCESS goes on. A warning leaves the loop just as an error does, and
        // the check for SQL_NO_DATA after the loop then reports it.
        while ((sRc = SQLFetch(aStmt)) == SQL_SUCCESS) {
            Row sRow;
            for (SQLUSMALLINT i = 1; i <= sCount; i++) {
                // A value too long for this buffer comes back as SQL_SUCCESS_WITH_INFO, which
                // fails the expectation below instead of being compared cut short.
                char   sValue[4096] = "";
                SQLLEN sLength = 0;
                EXPECT_EQ(SQLGetData(aStmt, i, SQL_C_CHAR, sValue, sizeof(sValue), &sLength), SQL_SUCCESS)
                    << diagOf(SQL_HANDLE_STMT, aStmt);
                // The indicator is looked at before the buffer, because for a NULL the buffer
                // still holds only its initial empty string.
                sRow.emplace_back(sLength == SQL_NULL_DATA ? kNull : sValue);
            }
            sRows.push_back(sRow);
        }
        EXPECT_EQ(sRc, SQL_NO_DATA) << diagOf(SQL_HANDLE_STMT, aStmt);
        // Leaves the statement ready for the next catalog call, which would otherwise be refused
        // with 24000. SQLCloseCursor itself fails when no cursor is open, so fetchAll must be
        // called with one.
        EXPECT_EQ(SQLCloseCursor(aStmt), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, aStmt);
        return sRows;
    }

    // Selected columns (0-based) of each row.
    static Rows project(const Rows &aRows, const std::vector<size_t> &aColumns)
    {
        // Columns come out in the order aColumns gives them, not in the order of the row, and an
        // empty selection yields one empty row for each input row.
        Rows sOut;
        for (const Row &sRow : aRows) {
            Row sPicked;
            for (size_t sColumn : aColumns) {
                // Uses at(), so a position past the end of a short answer throws and fails the
                // test rather than reading outside the row.
                sPicked.push_back(sRow.at(sColumn));
            }
            sOut.push_back(sPicked);
        }
        return sOut;
    }

    // What SQLite itself says, read from the server's database file.
    Rows pragma(const std::string &aSql)
    {
        // Opened on the first use and kept for the rest of the test. Read-only, so that the
        // queries for expected values can't alter the database the driver is being tested against.
        if (mPragmas == nullptr) {
            EXPECT_EQ(sqlite3_open_v2(mServer->databasePath().c_str(), &mPragmas, SQLITE_OPEN_READONLY, nullptr),
                      SQLITE_OK);
        }
        Rows          sRows;
        sqlite3_stmt *sStmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(mPragmas, aSql.c_str(), -1, &sStmt, nullptr), SQLITE_OK)
            << sqlite3_errmsg(mPragmas);
        while (sqlite3_step(sStmt) == SQLITE_ROW) {
            Row sRow;
            for (int i = 0; i < sqlite3_column_count(sStmt); i++) {
                const unsigned char *sText = sqlite3_column_text(sStmt, i);
                // sqlite3_column_text gives a null pointer for SQL NULL. Other text is valid only
                // until the next step, so it is copied into the row here.
                sRow.emplace_back(sText == nullptr ? kNull : reinterpret_cast<const char *>(sText));
            }
            sRows.push_back(sRow);
        }
        // A statement left unfinalized would make sqlite3_close in TearDown refuse with
        // SQLITE_BUSY and keep the file open.
        sqlite3_finalize(sStmt);
        return sRows;
    }

    sqlite3 *mPragmas = nullptr;
};

// Compares schema, name and type with sqlite_schema for the whole of kSchema, with the wanted
// types given as an unquoted list.
TEST_F(CatalogTest, TablesListsEachTableAndViewOfTheUserWithItsType)
{
    ASSERT_EQ(SQLTables(mStmt, nullptr, 0, nullptr, 0, nullptr, 0, text("TABLE,VIEW"), SQL_NTS), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mStmt);
    std::vector<std::string> sNames;
    Rows                     sRows = fetchAll(mStmt, &sNames);
    // Only the first five names are compared, because a driver may add columns of its own after
    // those that ODBC documents.
    EXPECT_EQ(std::vector<std::string>(sNames.begin(), sNames.begin() + 5),
              (std::vector<std::string>{"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "TABLE_TYPE", "REMARKS"}));
    // The order is part of the check: by type and then by name, so the tables a_b to task come
    // first and the view dept_names last, although its name sorts before emp. Names that start
    // with sqlite belong to SQLite itself and are left out.
    Rows sExpected = pragma("SELECT 'SYS', name, CASE type WHEN 'view' THEN 'VIEW' ELSE 'TABLE' END FROM "
                            "sqlite_schema WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite%' "
                            "ORDER BY 3, 2");
    EXPECT_EQ(project(sRows, {1, 2, 3}), sExpected);
}

// Walks through the argument combinations that ask for a list instead of tables, then through
// selection by type.
TEST_F(CatalogTest, TablesSpecialListsAndTypeSelection)
{
    // With "%" as the catalog, the answer is the list of catalogs: one row with the other columns
    // NULL. The schema argument has no effect on it.
    ASSERT_EQ(SQLTables(mStmt, text("%"), SQL_NTS, text("ignored"), SQL_NTS, nullptr, 0, nullptr, 0), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mStmt);
    EXPECT_EQ(fetchAll(mStmt), (Rows{{"mydb", kNull, kNull, kNull, kNull}}));

    // Empty strings for catalog and table, as opposed to null pointers, together with "%" as the
    // schema ask for the list of schemas.
    ASSERT_EQ(SQLTables(mStmt, text(""), 0, text("%"), SQL_NTS, text(""), 0, nullptr, 0), SQL_SUCCESS);
    EXPECT_EQ(project(fetchAll(mStmt), {1}), (Rows{{"SYS"}, {"SYSTEM_"}}));

    ASSERT_EQ(SQLTables(mStmt, nullptr, 0, nullptr, 0, nullptr, 0, text("%"), SQL_NTS), SQL_SUCCESS);
    // Pins only the number of rows, not what they hold.
    EXPECT_EQ(fetchAll(mStmt).size(), 7u);

    // Quoted items are recognised one by one; the view alone.
    ASSERT_EQ(SQLTables(mStmt, nullptr, 0, nullptr, 0, text("DEPT%"), SQL_NTS, text("'VIEW'"), SQL_NTS), SQL_SUCCESS);
    // The pattern DEPT% fits both dept and dept_names, so it is the type that leaves the table
    // out. The upper-case pattern finds names that the schema wrote in lower case.
    EXPECT_EQ(project(fetchAll(mStmt), {2, 3}), (Rows{{"dept_names", "VIEW"}}));

    // The dictionary's own tables are system tables of SYSTEM_.
    ASSERT_EQ(SQLTables(mStmt, nullptr, 0, text("SYSTEM_"), SQL_NTS, text("SYS_USERS_"), SQL_NTS,
                        text("'SYSTEM TABLE', 'TABLE'"), SQL_NTS),
              SQL_SUCCESS);
    // Both types were asked for, and the row still comes back as SYSTEM TABLE, not as TABLE.
    EXPECT_EQ(project(fetchAll(mStmt), {1, 2, 3}), (Rows{{"SYSTEM_", "SYS_USERS_", "SYSTEM TABLE"}}));
}

TEST_F(CatalogTest, ColumnsEqualTheTableInfoPragma)
{
    ASSERT_EQ(SQLColumns(mStmt, nullptr, 0, nullptr, 0, text("EMP"), SQL_NTS, nullptr, 0), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mStmt);
    std::vector<std::string> sNames;
    Rows                     sRows = fetchAll(mStmt, &sNames);
    // An assertion rather than an expectation, since the lines below index into the names and
    // would read past the end of a shorter vector.
    ASSERT_GE(sNames.size(), 18u);
    EXPECT_EQ(sNames[1], "TABLE_SCHEM");
    EXPECT_EQ(sNames[6], "COLUMN_SIZE");
    // Name, type name, nullable flag, default and ordinal position, as the pragma says.
    Rows sExpected = pragma("SELECT 'emp', name, upper(CASE WHEN instr(type, '(') > 0 THEN substr(type, 1, instr(type, "
                            "'(') - 1) ELSE type END), CASE WHEN \"notnull\" THEN 0 ELSE 1 END, "
                            "coalesce(dflt_value, '<null>'), cid + 1 FROM pragma_table_info('emp') ORDER BY cid");
    // The positions are table name, column name, type name, nullable, default and ordinal. The
    // query cuts a type at its parenthesis, so VARCHAR(40) becomes VARCHAR, and adds 1 to cid,
    // which SQLite counts from 0. The default of note keeps its quotes, 'none', on both sides.
    EXPECT_EQ(project(sRows, {2, 3, 5, 10, 12, 16}), sExpected);
    // COLUMN_SIZE follows the type: 10 digits for INTEGER, 5 for SMALLINT (ver, the second
    // column), and the declared length 40 for the VARCHAR note.
    EXPECT_EQ(project(sRows, {6}), (Rows{{"10"}, {"5"}, {"10"}, {"10"}, {"10"}, {"40"}}));

    // Only a column pattern: every matching column of every table, once.
    ASSERT_EQ(SQLColumns(mStmt, nullptr, 0, nullptr, 0, nullptr, 0, text("ENO"), SQL_NTS), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mStmt);
    // Both emp and task have a column eno, and the rows come in table order.
    EXPECT_EQ(project(fetchAll(mStmt), {1, 2, 3}), (Rows{{"SYS", "emp", "eno"}, {"SYS", "task", "eno"}}));
}

TEST_F(CatalogTest, NamePatternsMatchWithLikeAndNoEscape)
{
    // "_" matches any character, so A_B finds both a_b and axb; "%" in a name is a wildcard too.
    ASSERT_EQ(SQLColumns(mStmt, nullptr, 0, nullptr, 0, text("A_B"), SQL_NTS, nullptr, 0), SQL_SUCCESS);
    // Had "_" been taken literally, only a_b would be here; axb is the row that shows it works as
    // a wildcard.
    EXPECT_EQ(project(fetchAll(mStmt), {2}), (Rows{{"a_b"}, {"axb"}}));
    ASSERT_EQ(SQLColumns(mStmt, nullptr, 0, nullptr, 0, text("\"p%q\""), SQL_NTS, nullptr, 0), SQL_SUCCESS);
    // The double quotes around the argument delimit the name and are not searched for: the table
    // found is p%q, with its one column z.
    EXPECT_EQ(project(fetchAll(mStmt), {2, 3}), (Rows{{"p%q", "z"}}));
}

// Emp has two indexes to report: the one SQLite makes for the two-column primary key, and the
// plain emp_note, whose first column is descending.
TEST_F(CatalogTest, StatisticsEqualTheIndexPragmas)
{
    ASSERT_EQ(SQLStatistics(mStmt, nullptr, 0, nullptr, 0, text("EMP"), SQL_NTS, SQL_INDEX_ALL, SQL_QUICK),
              SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mStmt);
    Rows sExpected = pragma("SELECT 'emp', CASE WHEN l.\"unique\" THEN 0 ELSE 1 END, l.name, i.seqno + 1, i.name, "
                            "CASE WHEN i.\"desc\" THEN 'D' ELSE 'A' END FROM pragma_index_list('emp') l, "
                            "pragma_index_xinfo(l.name) i WHERE i.key = 1 ORDER BY 2, 3, 4");
    EXPECT_EQ(project(fetchAll(mStmt), {2, 3, 5, 7, 8, 9}), sExpected);

    // Unique only: the key's index, without the plain one.
    ASSERT_EQ(SQLStatistics(mStmt, nullptr, 0, nullptr, 0, text("EMP"), SQL_NTS, SQL_INDEX_UNIQUE, SQL_QUICK),
              SQL_SUCCESS);
    // Two rows for one index, since the answer has a row for each index column and the key is made
    // of eno and ver.
    EXPECT_EQ(project(fetchAll(mStmt), {3}), (Rows{{"0"}, {"0"}}));
}

// Asks for the same key through an ODBC 3 and an ODBC 2 environment: the rows must be equal, and
// only the names of the result columns differ.
TEST_F(CatalogTest, PrimaryKeysEqualThePragmaOnBothOdbcVersions)
{
    ASSERT_EQ(SQLPrimaryKeys(mStmt, nullptr, 0, text("SYS"), SQL_NTS, text("EMP"), SQL_NTS), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mStmt);
    std::vector<std::string> sNames;
    Rows                     sRows = fetchAll(mStmt, &sNames);
    EXPECT_EQ(sNames[0], "TABLE_CAT");
    EXPECT_EQ(sNames[1], "TABLE_SCHEM");
    Rows sExpected = pragma("SELECT 'emp', name, pk FROM pragma_table_info('emp') WHERE pk > 0 ORDER BY pk");
    EXPECT_EQ(project(sRows, {2, 3, 4}), sExpected);

    // An ODBC 2 application reads the ODBC 2 names.
    SQLHENV sEnv = nullptr;
    // A second environment and connection are needed because the ODBC version belongs to the
    // environment, and the fixture's own has to stay as it is.
    SQLHDBC sDbc = nullptr;
    SQLHSTMT sStmt = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &sEnv), SQL_SUCCESS);
    // Set before a connection is allocated on this environment, so that the connection and its
    // statement work under ODBC 2 from the start.
    ASSERT_EQ(SQLSetEnvAttr(sEnv, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, sEnv, &sDbc), SQL_SUCCESS);
    std::string sText = connectionString();
    ASSERT_EQ(SQLDriverConnect(sDbc, nullptr, text(sText.c_str()), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
              SQL_SUCCESS);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, sDbc, &sStmt), SQL_SUCCESS);
    ASSERT_EQ(SQLPrimaryKeys(sStmt, nullptr, 0, nullptr, 0, text("emp"), SQL_NTS), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, sStmt);
    // fetchAll appends, so without this the ODBC 3 names would still be at positions 0 and 1.
    sNames.clear();
    EXPECT_EQ(project(fetchAll(sStmt, &sNames), {2, 3, 4}), sExpected);
    EXPECT_EQ(sNames[0], "TABLE_QUALIFIER");
    EXPECT_EQ(sNames[1], "TABLE_OWNER");
    // Disconnecting also frees sStmt, which is why the statement has no free call of its own.
    EXPECT_EQ(SQLDisconnect(sDbc), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, sDbc), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, sEnv), SQL_SUCCESS);
}

// Covers both directions of the call: given the referenced table, it finds the keys that point at
// it; given the referencing table, it finds that table's own keys.
TEST_F(CatalogTest, ForeignKeysEqualThePragmaWithEachDeleteRule)
{
    // Keys pointing at dept, ordered by the referencing table.
    ASSERT_EQ(SQLForeignKeys(mStmt, nullptr, 0, nullptr, 0, text("DEPT"), SQL_NTS, nullptr, 0, nullptr, 0, nullptr, 0),
              SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mStmt);
    // The numbers are ODBC's delete rules: 0 for CASCADE, 2 for SET NULL and 3 for NO ACTION. The
    // column mentor declares no rule and so falls to the 3.
    Rows sExpected = pragma("SELECT \"table\", \"to\", 'emp', \"from\", seq + 1, CASE on_delete WHEN 'CASCADE' THEN 0 "
                            "WHEN 'SET NULL' THEN 2 ELSE 3 END FROM pragma_foreign_key_list('emp') ORDER BY \"from\"");
    Rows sRows = project(fetchAll(mStmt), {2, 3, 6, 7, 8, 10});
    std::sort(sRows.begin(), sRows.end(), [](const Row &a, const Row &b) { return a[3] < b[3]; });
    EXPECT_EQ(sRows, sExpected);

    // A two-column key, asked from the referencing side.
    ASSERT_EQ(SQLForeignKeys(mStmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, text("TASK"), SQL_NTS),
              SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mStmt);
    EXPECT_EQ(project(fetchAll(mStmt), {2, 3, 6, 7, 8, 9, 13}),
              pragma("SELECT \"table\", \"to\", 'task', \"from\", seq + 1, 3, 6 FROM pragma_foreign_key_list('task') "
                     "ORDER BY seq"));
}

TEST_F(CatalogTest, SpecialColumnsListTheKeyForBestRowidOnly)
{
    // The best row identifier of emp is its primary key. The answer repeats the session scope that
    // was asked for, as 2, and marks both columns as ordinary ones with 1.
    ASSERT_EQ(SQLSpecialColumns(mStmt, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, text("EMP"), SQL_NTS, SQL_SCOPE_SESSION,
                                SQL_NULLABLE),
              SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mStmt);
    // Ordered by type name: INTEGER before SMALLINT.
    EXPECT_EQ(project(fetchAll(mStmt), {0, 1, 3, 7}), (Rows{{"2", "eno", "INTEGER", "1"}, {"2", "ver", "SMALLINT", "1"}}));
    ASSERT_EQ(SQLSpecialColumns(mStmt, SQL_ROWVER, nullptr, 0, nullptr, 0, text("EMP"), SQL_NTS, SQL_SCOPE_SESSION,
                                SQL_NULLABLE),
              SQL_SUCCESS);
    // Having no version column is not an error: the call succeeds and opens a cursor without rows.
    EXPECT_TRUE(fetchAll(mStmt).empty());
}

TEST_F(CatalogTest, ProceduresListTheDictionarysRows)
{
    ASSERT_EQ(SQLProcedures(mStmt, nullptr, 0, text("SYS"), SQL_NTS, text("%"), SQL_NTS), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mStmt);
    std::vector<std::string> sNames;
    // Columns 3 and 4 count the input and output parameters. LOG_IT has MSG going in and CNT and
    // CUR coming out, hence 1 and 2. The last column tells a function (2) from a procedure (1).
    EXPECT_EQ(project(fetchAll(mStmt, &sNames), {1, 2, 3, 4, 7}),
              (Rows{{"SYS", "ADD_ONE", "1", "0", "2"}, {"SYS", "LOG_IT", "1", "2", "1"}}));
    EXPECT_EQ(sNames[0], "PROCEDURE_CAT");

    // A column pattern matching no parameter keeps the function's RETURN_VALUE row.
    ASSERT_EQ(SQLProcedureColumns(mStmt, nullptr, 0, nullptr, 0, text("ADD_ONE"), SQL_NTS, text("NOPE"), SQL_NTS),
              SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mStmt);
    // COLUMN_TYPE 5 marks a return value, and its ordinal position is 0, in front of the real
    // parameters, which start at 1.
    EXPECT_EQ(project(fetchAll(mStmt), {2, 3, 4, 5, 17}), (Rows{{"ADD_ONE", "RETURN_VALUE", "5", "4", "0"}}));
    // The parameters in order: input, output, and the cursor reported as a result column.
    ASSERT_EQ(SQLProcedureColumns(mStmt, nullptr, 0, nullptr, 0, text("LOG_IT"), SQL_NTS, nullptr, 0), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mStmt);
    // COLUMN_TYPE is 1 for the input, 4 for the output and 3 for the cursor, although the
    // dictionary row of CUR carries the same direction flag as CNT. The type stored as 1000004 is
    // answered as -404 with the name REF CURSOR.
    EXPECT_EQ(project(fetchAll(mStmt), {3, 4, 5, 6, 17}),
              (Rows{{"MSG", "1", "12", "VARCHAR", "1"}, {"CNT", "4", "4", "INTEGER", "2"},
                    {"CUR", "3", "-404", "REF CURSOR", "3"}}));
}

// Joins three parts of kDictionary: the privilege names, the grants and the table numbers. The
// final 1 or 0 of a grant row becomes YES or NO in IS_GRANTABLE.
TEST_F(CatalogTest, TablePrivilegesReadTheGrants)
{
    // "*" stands for "%".
    ASSERT_EQ(SQLTablePrivileges(mStmt, nullptr, 0, text("S*"), SQL_NTS, text("E*"), SQL_NTS), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mStmt);
    // Of the names in the schema only emp begins with an e, so the INSERT grant on dept stays out.
    EXPECT_EQ(project(fetchAll(mStmt), {1, 2, 3, 4, 5, 6}),
              (Rows{{"SYS", "emp", "SYSTEM_", "SYS", "SELECT", "YES"}}));
    ASSERT_EQ(SQLTablePrivileges(mStmt, nullptr, 0, nullptr, 0, text("*"), SQL_NTS), SQL_SUCCESS);
    // The grants come back in table order, dept before emp, which is the reverse of the order in
    // which they were inserted.
    EXPECT_EQ(project(fetchAll(mStmt), {2, 5, 6}), (Rows{{"dept", "INSERT", "NO"}, {"emp", "SELECT", "YES"}}));
    // An empty table name matches nothing.
    ASSERT_EQ(SQLTablePrivileges(mStmt, nullptr, 0, nullptr, 0, text(""), SQL_NTS), SQL_SUCCESS);
    EXPECT_TRUE(fetchAll(mStmt).empty());
}

// Asks for all types, for one type, and for a number that is not accepted as a type.
TEST_F(CatalogTest, GetTypeInfoAnswersTheServersTypes)
{
    ASSERT_EQ(SQLGetTypeInfo(mStmt, SQL_ALL_TYPES), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    Rows sAll = fetchAll(mStmt);
    // A lower bound, so that the server can gain types without breaking the test.
    EXPECT_GE(sAll.size(), 10u);
    ASSERT_EQ(SQLGetTypeInfo(mStmt, SQL_TYPE_TIMESTAMP), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    // The server's type for a timestamp is called DATE, but its type code is still ODBC's 93.
    EXPECT_EQ(project(fetchAll(mStmt), {0, 1}), (Rows{{"DATE", "93"}}));
    EXPECT_EQ(SQLGetTypeInfo(mStmt, 14), SQL_ERROR);
    EXPECT_EQ(diagOf(SQL_HANDLE_STMT, mStmt), "HY004 Invalid SQL data type : 14.");
}

// A name holding a quote reaches the server as data in every name slot: the answers hold
// only what the name names (nothing), and nothing fails.
TEST_F(CatalogTest, QuotesInNamesStayInsideTheirLiterals)
{
    // Each would do harm in a different way if pasted into the SQL unquoted: the first would make
    // a condition true for every row, the second would leave a literal open, the third would
    // matter if a backslash escaped the closing quote, and the last is an ordinary name.
    const char *const sNames[] = {"x' OR '1'='1", "'", "x\\", "O'Brien"};
    for (const char *sName : sNames) {
        SCOPED_TRACE(sName);
        // The calls below capture this pointer by reference, so they are built anew for each name
        // and run before the iteration ends.
        SQLCHAR *n = text(sName);
        struct Call {
            const char                *mName;
            std::function<SQLRETURN()> mRun;
            // Empty for nearly all calls, which then have to answer no row at all.
            Rows                       mKept = {};  // rows the name does not restrict
        };
        const Call sCalls[] = {
            {"SQLTables schema", [&] { return SQLTables(mStmt, nullptr, 0, n, SQL_NTS, nullptr, 0, nullptr, 0); }},
            {"SQLTables table", [&] { return SQLTables(mStmt, nullptr, 0, nullptr, 0, n, SQL_NTS, nullptr, 0); }},
            {"SQLColumns schema", [&] { return SQLColumns(mStmt, nullptr, 0, n, SQL_NTS, nullptr, 0, nullptr, 0); }},
            {"SQLColumns table", [&] { return SQLColumns(mStmt, nullptr, 0, nullptr, 0, n, SQL_NTS, nullptr, 0); }},
            {"SQLColumns column", [&] { return SQLColumns(mStmt, nullptr, 0, nullptr, 0, nullptr, 0, n, SQL_NTS); }},
            {"SQLStatistics schema",
             [&] { return SQLStatistics(mStmt, nullptr, 0, n, SQL_NTS, text("EMP"), SQL_NTS, 1, 0); }},
            {"SQLStatistics table", [&] { return SQLStatistics(mStmt, nullptr, 0, nullptr, 0, n, SQL_NTS, 1, 0); }},
            {"SQLPrimaryKeys schema",
             [&] { return SQLPrimaryKeys(mStmt, nullptr, 0, n, SQL_NTS, text("EMP"), SQL_NTS); }},
            {"SQLPrimaryKeys table", [&] { return SQLPrimaryKeys(mStmt, nullptr, 0, nullptr, 0, n, SQL_NTS); }},
            {"SQLProcedures schema", [&] { return SQLProcedures(mStmt, nullptr, 0, n, SQL_NTS, nullptr, 0); }},
            {"SQLProcedures name", [&] { return SQLProcedures(mStmt, nullptr, 0, nullptr, 0, n, SQL_NTS); }},
            {"SQLProcedureColumns schema",
             [&] { return SQLProcedureColumns(mStmt, nullptr, 0, n, SQL_NTS, nullptr, 0, nullptr, 0); }},
            {"SQLProcedureColumns procedure",
             [&] { return SQLProcedureColumns(mStmt, nullptr, 0, nullptr, 0, n, SQL_NTS, nullptr, 0); }},
            {"SQLProcedureColumns column",
             [&] { return SQLProcedureColumns(mStmt, nullptr, 0, nullptr, 0, nullptr, 0, n, SQL_NTS); },
             {{"ADD_ONE", "RETURN_VALUE"}}},
            {"SQLSpecialColumns schema",
             [&] { return SQLSpecialColumns(mStmt, 1, nullptr, 0, n, SQL_NTS, text("EMP"), SQL_NTS, 0, 0); }},
            {"SQLSpecialColumns table",
             [&] { return SQLSpecialColumns(mStmt, 1, nullptr, 0, nullptr, 0, n, SQL_NTS, 0, 0); }},
            {"SQLForeignKeys pk schema",
             [&] {
                 // A real table stands beside the odd schema name. DEPT alone would give rows, so
                 // an empty answer proves that the name did restrict it.
                 return SQLForeignKeys(mStmt, nullptr, 0, n, SQL_NTS, text("DEPT"), SQL_NTS, nullptr, 0, nullptr, 0,
                                       nullptr, 0);
             }},
            {"SQLForeignKeys pk table",
             [&] {
                 return SQLForeignKeys(mStmt, nullptr, 0, nullptr, 0, n, SQL_NTS, nullptr, 0, nullptr, 0, nullptr, 0);
             }},
            {"SQLForeignKeys fk schema",
             [&] {
                 return SQLForeignKeys(mStmt, nullptr, 0, nullptr, 0, text("DEPT"), SQL_NTS, nullptr, 0, n, SQL_NTS,
                                       nullptr, 0);
             }},
            {"SQLForeignKeys fk table",
             [&] {
                 return SQLForeignKeys(mStmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, n, SQL_NTS);
             }},
            {"SQLTablePrivileges schema",
             [&] { return SQLTablePrivileges(mStmt, nullptr, 0, n, SQL_NTS, text("*"), SQL_NTS); }},
            {"SQLTablePrivileges table",
             [&] { return SQLTablePrivileges(mStmt, nullptr, 0, nullptr, 0, n, SQL_NTS); }},
        };
        for (const Call &sCall : sCalls) {
            SCOPED_TRACE(sCall.mName);
            ASSERT_EQ(sCall.mRun(), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
            // Reads to the end and closes the cursor too, without which the next call in the list
            // would be refused.
            Rows sRows = fetchAll(mStmt);
            // When rows are to be kept, only the procedure and column names are compared. That
            // happens for the column slot of SQLProcedureColumns, where the RETURN_VALUE row of
            // ADD_ONE stays whatever the column pattern is.
            EXPECT_EQ(sCall.mKept.empty() ? sRows : project(sRows, {2, 3}), sCall.mKept);
        }
    }
}

// Uses one statement throughout, so each part starts from the state the part before it left:
// closing the cursor, failing and executing an INSERT all matter to what follows.
TEST_F(CatalogTest, StatementStatesAroundACatalogCall)
{
    // S1 → S5 with the cursor open: a second call finds the cursor open.
    ASSERT_EQ(SQLPrimaryKeys(mStmt, nullptr, 0, nullptr, 0, text("EMP"), SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(SQLPrimaryKeys(mStmt, nullptr, 0, nullptr, 0, text("EMP"), SQL_NTS), SQL_ERROR);
    EXPECT_EQ(diagOf(SQL_HANDLE_STMT, mStmt), "24000 Invalid cursor state.");
    // The refused call changed nothing: the cursor still reads its rows.
    EXPECT_EQ(fetchAll(mStmt).size(), 2u);

    // S2 (prepared) → failure → S1: SQLExecute has nothing to run any more.
    ASSERT_EQ(SQLPrepare(mStmt, text("SELECT 1 FROM dept"), SQL_NTS), SQL_SUCCESS);
    // The table name is required here, and a null pointer is refused. The refusal also discards
    // the prepared SELECT, which the SQLExecute below shows.
    EXPECT_EQ(SQLPrimaryKeys(mStmt, nullptr, 0, nullptr, 0, nullptr, 0), SQL_ERROR);
    EXPECT_EQ(diagOf(SQL_HANDLE_STMT, mStmt), "HY009 Invalid use of null pointer.");
    EXPECT_EQ(SQLExecute(mStmt), SQL_ERROR);
    EXPECT_EQ(diagOf(SQL_HANDLE_STMT, mStmt), "HY010 Function sequence error.");

    // S4 (executed without a result set) → success → S5.
    ASSERT_EQ(SQLExecDirect(mStmt, text("INSERT INTO a_b VALUES (1)"), SQL_NTS), SQL_SUCCESS);
    // No close is needed before this call, since the INSERT opened no cursor.
    ASSERT_EQ(SQLTables(mStmt, nullptr, 0, nullptr, 0, text("DEPT"), SQL_NTS, text("TABLE"), SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(project(fetchAll(mStmt), {2}), (Rows{{"dept"}}));
}

// A catalog call replaces what the statement held: SQLExecute then has nothing of the
// application's to run, whether the catalog's cursor is open or closed, and never runs
// the catalog text again.
TEST_F(CatalogTest, ExecuteAfterACatalogCallRunsNoCatalogText)
{
    // The first pass reads the catalog answer to its end and closes it; the second leaves its
    // cursor open when SQLExecute is called.
    for (bool sClose : {true, false}) {
        ASSERT_EQ(SQLPrepare(mStmt, text("SELECT name FROM dept"), SQL_NTS), SQL_SUCCESS);
        ASSERT_EQ(SQLTables(mStmt, nullptr, 0, nullptr, 0, text("EMP"), SQL_NTS, nullptr, 0), SQL_SUCCESS);
        if (sClose) {
            // One row, because without a wildcard EMP fits the table emp alone.
            EXPECT_EQ(fetchAll(mStmt).size(), 1u);
        }
        EXPECT_EQ(SQLExecute(mStmt), SQL_ERROR) << sClose;
        // The same state is expected in both passes: even with the cursor open it is a sequence
        // error, not 24000.
        EXPECT_EQ(diagOf(SQL_HANDLE_STMT, mStmt), "HY010 Function sequence error.") << sClose;
        // Unlike SQLCloseCursor, this succeeds without an open cursor too, so it serves both
        // passes.
        ASSERT_EQ(SQLFreeStmt(mStmt, SQL_CLOSE), SQL_SUCCESS);
    }
    // Prepared again, it runs what the application prepared, as often as asked.
    ASSERT_EQ(SQLPrepare(mStmt, text("SELECT id FROM dept"), SQL_NTS), SQL_SUCCESS);
    // Two runs from one SQLPrepare: fetchAll closes the cursor in between, and the prepared text
    // has to survive that.
    for (int i = 0; i < 2; i++) {
        ASSERT_EQ(SQLExecute(mStmt), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
        std::vector<std::string> sNames;
        fetchAll(mStmt, &sNames);
        // The table dept holds no rows, so it is the column name that tells which text was run.
        EXPECT_EQ(sNames, (std::vector<std::string>{"id"}));
    }
}

// The columns of every catalog answer as ODBC documents them, in order: name and SQL type.
// ODBC leaves three columns of SQLProcedures reserved, with no type (kReserved); a driver
// may add columns after these.
struct OdbcColumn {
    // The key odbcColumnsOf searches by; it has to be spelled exactly as the name in catalogCalls.
    const char *mFunction;
    const char *mName;
    // The type SQLDescribeCol must report, or kReserved where only the name is checked.
    SQLSMALLINT mType;
};
// Equals none of the types in the table below. It also keeps these columns out of the
// number-reading test, which picks only SMALLINT and INTEGER.
constexpr SQLSMALLINT kReserved = 0;
// Order matters: a column's position among the entries of its function is its position in the
// answer. REMARKS is the fifth entry of SQLTables and is therefore checked against column 5, so a
// missing or swapped entry shifts all that follow.
const OdbcColumn kOdbcColumns[] = {
    {"SQLTables", "TABLE_CAT", SQL_VARCHAR},
    {"SQLTables", "TABLE_SCHEM", SQL_VARCHAR},
    {"SQLTables", "TABLE_NAME", SQL_VARCHAR},
    {"SQLTables", "TABLE_TYPE", SQL_VARCHAR},
    {"SQLTables", "REMARKS", SQL_VARCHAR},
    {"SQLColumns", "TABLE_CAT", SQL_VARCHAR},
    {"SQLColumns", "TABLE_SCHEM", SQL_VARCHAR},
    {"SQLColumns", "TABLE_NAME", SQL_VARCHAR},
    {"SQLColumns", "COLUMN_NAME", SQL_VARCHAR},
    {"SQLColumns", "DATA_TYPE", SQL_SMALLINT},
    {"SQLColumns", "TYPE_NAME", SQL_VARCHAR},
    {"SQLColumns", "COLUMN_SIZE", SQL_INTEGER},
    {"SQLColumns", "BUFFER_LENGTH", SQL_INTEGER},
    {"SQLColumns", "DECIMAL_DIGITS", SQL_SMALLINT},
    {"SQLColumns", "NUM_PREC_RADIX", SQL_SMALLINT},
    {"SQLColumns", "NULLABLE", SQL_SMALLINT},
    {"SQLColumns", "REMARKS", SQL_VARCHAR},
    {"SQLColumns", "COLUMN_DEF", SQL_VARCHAR},
    {"SQLColumns", "SQL_DATA_TYPE", SQL_SMALLINT},
    {"SQLColumns", "SQL_DATETIME_SUB", SQL_SMALLINT},
    {"SQLColumns", "CHAR_OCTET_LENGTH", SQL_INTEGER},
    {"SQLColumns", "ORDINAL_POSITION", SQL_INTEGER},
    {"SQLColumns", "IS_NULLABLE", SQL_VARCHAR},
    {"SQLStatistics", "TABLE_CAT", SQL_VARCHAR},
    {"SQLStatistics", "TABLE_SCHEM", SQL_VARCHAR},
    {"SQLStatistics", "TABLE_NAME", SQL_VARCHAR},
    {"SQLStatistics", "NON_UNIQUE", SQL_SMALLINT},
    {"SQLStatistics", "INDEX_QUALIFIER", SQL_VARCHAR},
    {"SQLStatistics", "INDEX_NAME", SQL_VARCHAR},
    {"SQLStatistics", "TYPE", SQL_SMALLINT},
    {"SQLStatistics", "ORDINAL_POSITION", SQL_SMALLINT},
    {"SQLStatistics", "COLUMN_NAME", SQL_VARCHAR},
    {"SQLStatistics", "ASC_OR_DESC", SQL_CHAR},
    {"SQLStatistics", "CARDINALITY", SQL_INTEGER},
    {"SQLStatistics", "PAGES", SQL_INTEGER},
    {"SQLStatistics", "FILTER_CONDITION", SQL_VARCHAR},
    {"SQLPrimaryKeys", "TABLE_CAT", SQL_VARCHAR},
    {"SQLPrimaryKeys", "TABLE_SCHEM", SQL_VARCHAR},
    {"SQLPrimaryKeys", "TABLE_NAME", SQL_VARCHAR},
    {"SQLPrimaryKeys", "COLUMN_NAME", SQL_VARCHAR},
    {"SQLPrimaryKeys", "KEY_SEQ", SQL_SMALLINT},
    {"SQLPrimaryKeys", "PK_NAME", SQL_VARCHAR},
    {"SQLForeignKeys", "PKTABLE_CAT", SQL_VARCHAR},
    {"SQLForeignKeys", "PKTABLE_SCHEM", SQL_VARCHAR},
    {"SQLForeignKeys", "PKTABLE_NAME", SQL_VARCHAR},
    {"SQLForeignKeys", "PKCOLUMN_NAME", SQL_VARCHAR},
    {"SQLForeignKeys", "FKTABLE_CAT", SQL_VARCHAR},
    {"SQLForeignKeys", "FKTABLE_SCHEM", SQL_VARCHAR},
    {"SQLForeignKeys", "FKTABLE_NAME", SQL_VARCHAR},
    {"SQLForeignKeys", "FKCOLUMN_NAME", SQL_VARCHAR},
    {"SQLForeignKeys", "KEY_SEQ", SQL_SMALLINT},
    {"SQLForeignKeys", "UPDATE_RULE", SQL_SMALLINT},
    {"SQLForeignKeys", "DELETE_RULE", SQL_SMALLINT},
    {"SQLForeignKeys", "FK_NAME", SQL_VARCHAR},
    {"SQLForeignKeys", "PK_NAME", SQL_VARCHAR},
    {"SQLForeignKeys", "DEFERRABILITY", SQL_SMALLINT},
    {"SQLSpecialColumns", "SCOPE", SQL_SMALLINT},
    {"SQLSpecialColumns", "COLUMN_NAME", SQL_VARCHAR},
    {"SQLSpecialColumns", "DATA_TYPE", SQL_SMALLINT},
    {"SQLSpecialColumns", "TYPE_NAME", SQL_VARCHAR},
    {"SQLSpecialColumns", "COLUMN_SIZE", SQL_INTEGER},
    {"SQLSpecialColumns", "BUFFER_LENGTH", SQL_INTEGER},
    {"SQLSpecialColumns", "DECIMAL_DIGITS", SQL_SMALLINT},
    {"SQLSpecialColumns", "PSEUDO_COLUMN", SQL_SMALLINT},
    {"SQLProcedures", "PROCEDURE_CAT", SQL_VARCHAR},
    {"SQLProcedures", "PROCEDURE_SCHEM", SQL_VARCHAR},
    {"SQLProcedures", "PROCEDURE_NAME", SQL_VARCHAR},
    {"SQLProcedures", "NUM_INPUT_PARAMS", kReserved},
    {"SQLProcedures", "NUM_OUTPUT_PARAMS", kReserved},
    {"SQLProcedures", "NUM_RESULT_SETS", kReserved},
    {"SQLProcedures", "REMARKS", SQL_VARCHAR},
    {"SQLProcedures", "PROCEDURE_TYPE", SQL_SMALLINT},
    {"SQLProcedureColumns", "PROCEDURE_CAT", SQL_VARCHAR},
    {"SQLProcedureColumns", "PROCEDURE_SCHEM", SQL_VARCHAR},
    {"SQLProcedureColumns", "PROCEDURE_NAME", SQL_VARCHAR},
    {"SQLProcedureColumns", "COLUMN_NAME", SQL_VARCHAR},
    {"SQLProcedureColumns", "COLUMN_TYPE", SQL_SMALLINT},
    {"SQLProcedureColumns", "DATA_TYPE", SQL_SMALLINT},
    {"SQLProcedureColumns", "TYPE_NAME", SQL_VARCHAR},
    {"SQLProcedureColumns", "COLUMN_SIZE", SQL_INTEGER},
    {"SQLProcedureColumns", "BUFFER_LENGTH", SQL_INTEGER},
    {"SQLProcedureColumns", "DECIMAL_DIGITS", SQL_SMALLINT},
    {"SQLProcedureColumns", "NUM_PREC_RADIX", SQL_SMALLINT},
    {"SQLProcedureColumns", "NULLABLE", SQL_SMALLINT},
    {"SQLProcedureColumns", "REMARKS", SQL_VARCHAR},
    {"SQLProcedureColumns", "COLUMN_DEF", SQL_VARCHAR},
    {"SQLProcedureColumns", "SQL_DATA_TYPE", SQL_SMALLINT},
    {"SQLProcedureColumns", "SQL_DATETIME_SUB", SQL_SMALLINT},
    {"SQLProcedureColumns", "CHAR_OCTET_LENGTH", SQL_INTEGER},
    {"SQLProcedureColumns", "ORDINAL_POSITION", SQL_INTEGER},
    {"SQLProcedureColumns", "IS_NULLABLE", SQL_VARCHAR},
    {"SQLTablePrivileges", "TABLE_CAT", SQL_VARCHAR},
    {"SQLTablePrivileges", "TABLE_SCHEM", SQL_VARCHAR},
    {"SQLTablePrivileges", "TABLE_NAME", SQL_VARCHAR},
    {"SQLTablePrivileges", "GRANTOR", SQL_VARCHAR},
    {"SQLTablePrivileges", "GRANTEE", SQL_VARCHAR},
    {"SQLTablePrivileges", "PRIVILEGE", SQL_VARCHAR},
    {"SQLTablePrivileges", "IS_GRANTABLE", SQL_VARCHAR},
    {"SQLGetTypeInfo", "TYPE_NAME", SQL_VARCHAR},
    {"SQLGetTypeInfo", "DATA_TYPE", SQL_SMALLINT},
    {"SQLGetTypeInfo", "COLUMN_SIZE", SQL_INTEGER},
    {"SQLGetTypeInfo", "LITERAL_PREFIX", SQL_VARCHAR},
    {"SQLGetTypeInfo", "LITERAL_SUFFIX", SQL_VARCHAR},
    {"SQLGetTypeInfo", "CREATE_PARAMS", SQL_VARCHAR},
    {"SQLGetTypeInfo", "NULLABLE", SQL_SMALLINT},
    {"SQLGetTypeInfo", "CASE_SENSITIVE", SQL_SMALLINT},
    {"SQLGetTypeInfo", "SEARCHABLE", SQL_SMALLINT},
    {"SQLGetTypeInfo", "UNSIGNED_ATTRIBUTE", SQL_SMALLINT},
    {"SQLGetTypeInfo", "FIXED_PREC_SCALE", SQL_SMALLINT},
    {"SQLGetTypeInfo", "AUTO_UNIQUE_VALUE", SQL_SMALLINT},
    {"SQLGetTypeInfo", "LOCAL_TYPE_NAME", SQL_VARCHAR},
    {"SQLGetTypeInfo", "MINIMUM_SCALE", SQL_SMALLINT},
    {"SQLGetTypeInfo", "MAXIMUM_SCALE", SQL_SMALLINT},
    {"SQLGetTypeInfo", "SQL_DATA_TYPE", SQL_SMALLINT},
    {"SQLGetTypeInfo", "SQL_DATETIME_SUB", SQL_SMALLINT},
    {"SQLGetTypeInfo", "NUM_PREC_RADIX", SQL_INTEGER},
    {"SQLGetTypeInfo", "INTERVAL_PRECISION", SQL_SMALLINT},
};

// One call of each catalog function over the fixture, each answering at least one row.
std::vector<std::pair<const char *, std::function<SQLRETURN(SQLHSTMT)>>> catalogCalls()
{
    // The lambdas capture this pointer by copy, since they run after this function has returned; a
    // reference to the local would dangle by then.
    SQLCHAR *sEmp = text("EMP");
    // The first member of each pair is the lookup key for kOdbcColumns as well as the label in
    // failure messages.
    return {
        {"SQLTables", [=](SQLHSTMT s) { return SQLTables(s, nullptr, 0, nullptr, 0, sEmp, SQL_NTS, nullptr, 0); }},
        {"SQLColumns", [=](SQLHSTMT s) { return SQLColumns(s, nullptr, 0, nullptr, 0, sEmp, SQL_NTS, nullptr, 0); }},
        {"SQLStatistics",
         [=](SQLHSTMT s) { return SQLStatistics(s, nullptr, 0, nullptr, 0, sEmp, SQL_NTS, SQL_INDEX_ALL, SQL_QUICK); }},
        {"SQLPrimaryKeys", [=](SQLHSTMT s) { return SQLPrimaryKeys(s, nullptr, 0, nullptr, 0, sEmp, SQL_NTS); }},
        {"SQLForeignKeys",
         [=](SQLHSTMT s) {
             // Asks from the referenced side: three columns of emp point at dept, so there are
             // rows to read.
             return SQLForeignKeys(s, nullptr, 0, nullptr, 0, text("DEPT"), SQL_NTS, nullptr, 0, nullptr, 0, nullptr,
                                   0);
         }},
        {"SQLSpecialColumns",
         [=](SQLHSTMT s) {
             return SQLSpecialColumns(s, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, sEmp, SQL_NTS, SQL_SCOPE_SESSION,
                                      SQL_NULLABLE);
         }},
        {"SQLProcedures", [=](SQLHSTMT s) { return SQLProcedures(s, nullptr, 0, nullptr, 0, nullptr, 0); }},
        {"SQLProcedureColumns",
         [=](SQLHSTMT s) { return SQLProcedureColumns(s, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0); }},
        {"SQLTablePrivileges", [=](SQLHSTMT s) { return SQLTablePrivileges(s, nullptr, 0, nullptr, 0, sEmp, SQL_NTS); }},
        {"SQLGetTypeInfo", [=](SQLHSTMT s) { return SQLGetTypeInfo(s, SQL_ALL_TYPES); }},
    };
}

// Picks one function's entries and keeps their order, so that index i of the result describes
// column i + 1 of the answer. A name without entries gives an empty vector.
std::vector<OdbcColumn> odbcColumnsOf(const char *aFunction)
{
    std::vector<OdbcColumn> sColumns;
    for (const OdbcColumn &sColumn : kOdbcColumns) {
        // Compares the characters, since equal literals in the two tables need not share an
        // address.
        if (strcmp(sColumn.mFunction, aFunction) == 0) {
            sColumns.push_back(sColumn);
        }
    }
    return sColumns;
}

// Every catalog answer's columns have the names and the SQL types ODBC documents for them.
TEST_F(CatalogTest, EachCatalogColumnHasOdbcsNameAndType)
{
    for (const auto &[sFunction, sCall] : catalogCalls()) {
        ASSERT_EQ(sCall(mStmt), SQL_SUCCESS) << sFunction << ": " << diagOf(SQL_HANDLE_STMT, mStmt);
        const std::vector<OdbcColumn> sColumns = odbcColumnsOf(sFunction);
        SQLSMALLINT                   sCount = 0;
        ASSERT_EQ(SQLNumResultCols(mStmt, &sCount), SQL_SUCCESS);
        // At least as many, not exactly: columns the driver adds at the end are allowed and stay
        // unchecked. It also makes every SQLDescribeCol below ask for a column that exists.
        ASSERT_GE(sCount, (SQLSMALLINT)sColumns.size()) << sFunction;
        for (size_t i = 0; i < sColumns.size(); i++) {
            SQLCHAR     sName[64] = "";
            SQLSMALLINT sType = 0;
            ASSERT_EQ(SQLDescribeCol(mStmt, (SQLUSMALLINT)(i + 1), sName, sizeof(sName), nullptr, &sType, nullptr,
                                     nullptr, nullptr),
                      SQL_SUCCESS);
            EXPECT_STREQ(reinterpret_cast<char *>(sName), sColumns[i].mName) << sFunction << " column " << i + 1;
            // The name of a reserved column was still compared above; just its type is left open.
            if (sColumns[i].mType != kReserved) {
                EXPECT_EQ(sType, sColumns[i].mType) << sFunction << " " << sColumns[i].mName;
            }
        }
        // The rows are never fetched, so the cursor has to be closed here before the next function
        // runs on the same statement.
        ASSERT_EQ(SQLFreeStmt(mStmt, SQL_CLOSE), SQL_SUCCESS);
    }
}

// A value of ODBC's type and eight bytes after it that nothing may write.
template <class T> struct Guarded {
    // Being first, the value is followed directly by the guard, which needs no alignment. With a
    // 2-byte SMALLINT the guard covers bytes 2 to 9, so a driver writing 4 or 8 bytes into the
    // value lands in it.
    T             mValue;
    unsigned char mGuard[8];
};
// Neither 0x00 nor 0xFF, the bytes that fill up a small number when it is written too wide, so
// such a write changes the guard.
constexpr unsigned char kGuardByte = 0xA5;

// Prepares a slot for one read. Clearing the value as well keeps the number of an earlier row from
// passing for the current one.
template <class T> void arm(Guarded<T> *aSlot)
{
    aSlot->mValue = 0;
    memset(aSlot->mGuard, kGuardByte, sizeof(aSlot->mGuard));
}

// Meaningful only after arm; true while no guard byte has changed since.
template <class T> bool intact(const Guarded<T> &aSlot)
{
    return std::all_of(std::begin(aSlot.mGuard), std::end(aSlot.mGuard), [](unsigned char c) { return c == kGuardByte; });
}

// An application reading a SMALLINT or INTEGER catalog column with SQL_C_DEFAULT into a
// variable of that type, bound or through SQLGetData, gets the value and nothing written
// past the variable.
TEST_F(CatalogTest, CatalogNumbersReadWithTheDefaultTypeFitOdbcsVariables)
{
    // Runs each function three times: once read as text for the expected rows, once through bound
    // columns and once through SQLGetData. Both numeric readings are turned back into text and
    // must equal the first.
    for (const auto &[sFunction, sCall] : catalogCalls()) {
        SCOPED_TRACE(sFunction);
        const std::vector<OdbcColumn> sColumns = odbcColumnsOf(sFunction);
        std::vector<size_t>           sNumbers;  // 0-based positions of the SMALLINT and INTEGER columns
        for (size_t i = 0; i < sColumns.size(); i++) {
            if (sColumns[i].mType == SQL_SMALLINT || sColumns[i].mType == SQL_INTEGER) {
                sNumbers.push_back(i);
            }
        }
        ASSERT_EQ(sCall(mStmt), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
        // fetchAll reads through SQL_C_CHAR, a path that doesn't touch the default conversion
        // under test.
        const Rows sExpected = project(fetchAll(mStmt), sNumbers);
        // Two empty answers would compare equal and prove nothing, so each function must give a
        // row.
        ASSERT_FALSE(sExpected.empty());
        // SQLTables and SQLTablePrivileges have only text columns. The check above still passes
        // for them, because projecting onto no columns keeps one empty row for each row.
        if (sNumbers.empty()) {
            continue;
        }

        // Bound: one slot per column, read row by row.
        std::vector<Guarded<SQLSMALLINT>> sShorts(sNumbers.size());
        // Both vectors have a slot for every number column, and the column's type decides which
        // one is used. They get their full size before binding, because the driver holds the
        // addresses and a reallocation would leave it writing to freed memory.
        std::vector<Guarded<SQLINTEGER>>  sLongs(sNumbers.size());
        std::vector<SQLLEN>               sIndicators(sNumbers.size());
        auto sIsShort = [&](size_t k) { return sColumns[sNumbers[k]].mType == SQL_SMALLINT; };
        // The indicator decides first: for a NULL the slot was not filled, and its 0 from arm must
        // not be taken for a value.
        auto sText = [&](size_t k) {
            return sIndicators[k] == SQL_NULL_DATA ? std::string(kNull)
                   : sIsShort(k)                   ? std::to_string(sShorts[k].mValue)
                                                   : std::to_string(sLongs[k].mValue);
        };
        auto sIntact = [&](size_t k) { return sIsShort(k) ? intact(sShorts[k]) : intact(sLongs[k]); };
        ASSERT_EQ(sCall(mStmt), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
        for (size_t k = 0; k < sNumbers.size(); k++) {
            SQLPOINTER sTarget = sIsShort(k) ? (SQLPOINTER)&sShorts[k].mValue : (SQLPOINTER)&sLongs[k].mValue;
            // Here k counts the number columns while sNumbers[k] + 1 is the column in the answer.
            // The buffer length can be 0, as ODBC ignores it for fixed-size types; with
            // SQL_C_DEFAULT the column's own type sets how much is written.
            ASSERT_EQ(SQLBindCol(mStmt, (SQLUSMALLINT)(sNumbers[k] + 1), SQL_C_DEFAULT, sTarget, 0, &sIndicators[k]),
                      SQL_SUCCESS)
                << diagOf(SQL_HANDLE_STMT, mStmt);
        }
        Rows sBound;
        for (;;) {
            // Armed before every fetch, since SQLFetch itself writes the bound slots.
            for (size_t k = 0; k < sNumbers.size(); k++) {
                arm(&sShorts[k]);
                arm(&sLongs[k]);
            }
            SQLRETURN sRc = SQLFetch(mStmt);
            if (sRc == SQL_NO_DATA) {
                break;
            }
            ASSERT_EQ(sRc, SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
            Row sRow;
            for (size_t k = 0; k < sNumbers.size(); k++) {
                EXPECT_TRUE(sIntact(k)) << "bound " << sColumns[sNumbers[k]].mName;
                sRow.push_back(sText(k));
            }
            sBound.push_back(sRow);
        }
        EXPECT_EQ(sBound, sExpected);
        ASSERT_EQ(SQLFreeStmt(mStmt, SQL_CLOSE), SQL_SUCCESS);
        // Closing the cursor keeps the bindings, so they are removed separately. Otherwise the
        // fetches below would write to these slots too, and later functions would write into
        // vectors that no longer exist.
        ASSERT_EQ(SQLFreeStmt(mStmt, SQL_UNBIND), SQL_SUCCESS);

        // Through SQLGetData.
        ASSERT_EQ(sCall(mStmt), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
        Rows sRead;
        // An error ends the loop as the end of the rows does; the rows then missing show up in the
        // comparison with sExpected.
        while (SQLFetch(mStmt) == SQL_SUCCESS) {
            Row sRow;
            for (size_t k = 0; k < sNumbers.size(); k++) {
                // Armed again for each value, so a guard found damaged points to this one
                // SQLGetData call.
                arm(&sShorts[k]);
                arm(&sLongs[k]);
                SQLPOINTER sTarget = sIsShort(k) ? (SQLPOINTER)&sShorts[k].mValue : (SQLPOINTER)&sLongs[k].mValue;
                EXPECT_EQ(SQLGetData(mStmt, (SQLUSMALLINT)(sNumbers[k] + 1), SQL_C_DEFAULT, sTarget, 0,
                                     &sIndicators[k]),
                          SQL_SUCCESS)
                    << diagOf(SQL_HANDLE_STMT, mStmt);
                EXPECT_TRUE(sIntact(k)) << "read " << sColumns[sNumbers[k]].mName;
                sRow.push_back(sText(k));
            }
            sRead.push_back(sRow);
        }
        EXPECT_EQ(sRead, sExpected);
        ASSERT_EQ(SQLFreeStmt(mStmt, SQL_CLOSE), SQL_SUCCESS);
    }
}

// The server's dialect functions the catalog texts use, as the test server answers them.
TEST_F(CatalogTest, TheServersDialectFunctions)
{
    ASSERT_EQ(SQLExecDirect(mStmt,
                            text("SELECT DECODE(2, 1, 'a', 2, 'b', 'c'), DECODE(NULL, NULL, 'n', 'd'), DECODE(3, 1, 'a'), "
                                 "NVL(NULL, 5), NVL2(1, 'x', 'y'), NVL2(NULL, 'x', 'y'), CASE2(1 > 2, 'p', 2 > 1, 'q'), "
                                 "CASE2(1 > 2, 'p', 'r'), OCTET_LENGTH(X'00FF10'), OCTET_LENGTH(NULL), "
                                 "VARCHAR'v', INTEGER'7' + 1, INTEGER'' FROM DUAL"),
                            SQL_NTS),
              SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mStmt);
    // DECODE treats two NULLs as equal (n) and gives NULL when nothing fits and no default is
    // there. CASE2 takes the first true condition (q) or its last argument (r). X'00FF10' is 3
    // bytes long, INTEGER'7' + 1 is 8, and INTEGER'' is NULL, not 0.
    EXPECT_EQ(fetchAll(mStmt), (Rows{{"b", "n", kNull, "5", "x", "y", "q", "r", "3", kNull, "v", "8", kNull}}));
}

// A failed build sends nothing: neither a refused argument nor a text past its buffer.
TEST_F(CatalogTest, AFailedBuildSendsNothing)
{
    // Used for both schema and table below, so that the two names together outgrow the buffer for
    // the query text.
    const std::string sQuotes(131, '\'');
    // Taken before the failing calls and compared after them. Any text that had reached the server
    // would have raised the count of prepares.
    uint32_t          sPrepares = mServer->opCount(CMP_OP_DB_Prepare);
    EXPECT_EQ(SQLTables(mStmt, nullptr, 0, text(sQuotes.c_str()), SQL_NTS, text(sQuotes.c_str()), SQL_NTS, nullptr, 0),
              SQL_ERROR);
    EXPECT_EQ(diagOf(SQL_HANDLE_STMT, mStmt), "HY001 Memory allocation error. Not enougth buffer's space for query..");
    // A negative length is accepted only as SQL_NTS, which is -3, so -105 is refused and repeated
    // in the message.
    EXPECT_EQ(SQLTables(mStmt, nullptr, 0, text("SYS"), -105, nullptr, 0, nullptr, 0), SQL_ERROR);
    EXPECT_EQ(diagOf(SQL_HANDLE_STMT, mStmt), "HY090 Invalid string or buffer length : -105.");
    EXPECT_EQ(SQLGetTypeInfo(mStmt, 14), SQL_ERROR);
    EXPECT_EQ(mServer->opCount(CMP_OP_DB_Prepare), sPrepares);
}

// SQLGetTypeInfo is the one catalog function with trace records of its own.
TEST_F(CatalogTest, GetTypeInfoTracesItsMappedTypeAndText)
{
    // Collects the trace from here until finish is called, so the calls to be examined have to lie
    // between the two.
    zeph::test::TraceCapture sTrace("mid");
    ASSERT_EQ(SQLGetTypeInfo(mStmt, 11), SQL_SUCCESS);
    // The next call would otherwise find the cursor open.
    ASSERT_EQ(SQLCloseCursor(mStmt), SQL_SUCCESS);
    EXPECT_EQ(SQLGetTypeInfo(mStmt, 14), SQL_ERROR);
    std::string sText = sTrace.finish();
    // Type 11 was asked for and the record shows 9, so the trace gives the type after mapping,
    // followed by the start of the query text.
    EXPECT_NE(sText.find("ulnGetTypeInfo    | [ 9]\n [SELECT   TYPE_NAME,"), std::string::npos) << sText;
    // The refused type appears as it was given, with an empty text, because no query was built for
    // it.
    EXPECT_NE(sText.find("ulnGetTypeInfo    | [14] fail\n []"), std::string::npos) << sText;
}

}  // namespace
