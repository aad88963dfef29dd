// The answers of SQLGetInfo and the functions SQLGetFunctions reports: the driver's fixed
// description of itself, one row per info type in ascending order. ulnGetInfo.cpp reads
// them; nothing else is derived from elsewhere.

#include "ul/uln/ulnGetInfo.h"

#include "cm/cmi/cmi.h"
#include "ul/uln/ulnStmt.h"

namespace {

// The # operator takes its argument as written, without expanding it. Used directly on
// CMI_PROTOCOL_MAJOR, this macro would give that name as text and not the number behind it, which
// is why the version text goes through the second macro below.
#define ULN_INFO_TEXT_OF(aNumber)   #aNumber
// The extra level makes the preprocessor expand the three arguments before ULN_INFO_TEXT_OF turns
// them into strings; the compiler then joins the neighbouring literals. Arguments that expand to
// 7, 1 and 2 become "7" "." "1" "." "2", that is "7.1.2". The protocol numbers therefore have to
// be macros that expand to bare numbers: a constant or an enumerator would show up as its name,
// and a value in parentheses would keep them in the text.
#define ULN_INFO_VERSION_TEXT(aMajor, aMinor, aPatch) \
    ULN_INFO_TEXT_OF(aMajor) "." ULN_INFO_TEXT_OF(aMinor) "." ULN_INFO_TEXT_OF(aPatch)

// The protocol version the driver speaks, as text.
constexpr const char *kUlnInfoProtocolVersion =
    ULN_INFO_VERSION_TEXT(CMI_PROTOCOL_MAJOR, CMI_PROTOCOL_MINOR, CMI_PROTOCOL_PATCH);

// SQL_KEYWORDS, exactly as the driver has always given it.
constexpr const char *kUlnInfoKeywords =
    "ABSOLUTE, ADD, ALL, ALTER, AND, ANY, AS, ASC, AVG, BETWEEN, BIGINT, BLOB, BOTH, CHAR, CHECK, "
    "COLUMN, COMMIT, CONNECT, CONSTRAINT, CONSTRAINTS, COUNT, CREATE, DATE, DEFAULT, DELETE, DESC, "
    "DISCONNECT, DISTINCT, DOUBLE, DROP, END, ESCAPE, EXCEPT, EXISTS, FOREIGN, FROM, FULL, HAVING, "
    "IN, INDEX, INNER, INSERT, INTERSECT, INTO, JOIN, KEY, KEYS, LEADING, LIKE, LIMIT, LONGBLOB, "
    "MAX, MEDIMUMBLOB, MEDIUMINT, MEDIUMTEXT, MIN, MINUTE, MONTH, NCHAR, NOT, NULL, NVARCHAR, OFF, "
    "ON, ONLY, OR, ORDER, OUTER, PRECISION, PRIMARY, PROCEDURE, REFERENCES, REGEXP, RESTRICT, "
    "RLIKE, ROLLBACK, ROWS, SELECT, SET, SHOW, SOME, SQL, SQLCA, SQLCODE, SQLERROR, SQLSTATE, SUM, "
    "TABLE, TABLES, TINTTEXT, TINYBLOB, UNION, UNIQUE, UNSIGNED, UPDATE, USER, USING, VARCHAR, "
    "WHERE, WITH, YEAR, ZEROFILL";

// A value of every SQL type but SQL_WLONGVARCHAR converts to each type but that one.
constexpr uint32_t kUlnInfoConversions =
    SQL_CVT_CHAR | SQL_CVT_NUMERIC | SQL_CVT_DECIMAL | SQL_CVT_INTEGER | SQL_CVT_SMALLINT | SQL_CVT_FLOAT |
    SQL_CVT_REAL | SQL_CVT_DOUBLE | SQL_CVT_VARCHAR | SQL_CVT_LONGVARCHAR | SQL_CVT_BINARY | SQL_CVT_VARBINARY |
    SQL_CVT_BIT | SQL_CVT_TINYINT | SQL_CVT_BIGINT | SQL_CVT_DATE | SQL_CVT_TIME | SQL_CVT_TIMESTAMP |
    SQL_CVT_LONGVARBINARY | SQL_CVT_INTERVAL_YEAR_MONTH | SQL_CVT_INTERVAL_DAY_TIME | SQL_CVT_WCHAR |
    SQL_CVT_WVARCHAR;
// Guards the sum of the flags against an accidental change. The 23 flags fill bits 0 to 23 except
// bit 22, which is SQL_CVT_WLONGVARCHAR: 0xFFFFFF without 0x400000 is 0xBFFFFF. Every SQL_CONVERT_
// row for a data type in the table below shares this one constant, so adding or dropping a flag
// changes the answer for all of those types at once, and this value has to be changed along with
// it.
static_assert(kUlnInfoConversions == 0xBFFFFF, "the answer the driver has always given");

// The length of the server's object names (columns, tables, users, cursors and the rest).
constexpr uint32_t kUlnInfoNameLength = 40;

// The longest literals the server's SQL takes: characters, and hexadecimal digits.
constexpr uint32_t kUlnInfoCharLiteralLength = 32000;
// A byte is written as two hexadecimal digits, so the limit counts digits and not bytes: 2 * 32000
// = 64000 digits describe 32000 bytes of data. The row that uses it is a 32-bit answer.
constexpr uint32_t kUlnInfoBinaryLiteralLength = 2 * kUlnInfoCharLiteralLength;

}  // namespace

// A row's kind decides which member is read: U16 and U32 rows need mNumber, TEXT rows need a
// non-null mText because its length is taken with strlen, and the three connection kinds take
// neither. A U16 number must not exceed 65535, as the answer is narrowed to 16 bits. New rows go
// in by the numeric value of the info type, not by name. A row with 0 or "" is still an answer,
// whereas a type without a row raises HY096. The extern declaration in ulnGetInfo.h gives this
// constexpr array external linkage; without it ulnGetInfo.cpp could not link to it.
constexpr ulnInfoAnswer gUlnInfoAnswers[] = {
    {.mInfoType = SQL_MAX_DRIVER_CONNECTIONS, .mKind = ULN_INFO_KIND_U16, .mNumber = 0},
    {.mInfoType = SQL_MAX_CONCURRENT_ACTIVITIES, .mKind = ULN_INFO_KIND_U16, .mNumber = 0},
    {.mInfoType = SQL_DATA_SOURCE_NAME, .mKind = ULN_INFO_KIND_DATA_SOURCE_NAME},
    {.mInfoType = SQL_DRIVER_NAME, .mKind = ULN_INFO_KIND_TEXT, .mText = "libzephalon_odbc-64bit-ul32.so"},
    {.mInfoType = SQL_DRIVER_VER, .mKind = ULN_INFO_KIND_TEXT, .mText = "04.5.1341"},
    {.mInfoType = SQL_FETCH_DIRECTION, .mKind = ULN_INFO_KIND_U32,
     .mNumber = SQL_FD_FETCH_NEXT | SQL_FD_FETCH_FIRST | SQL_FD_FETCH_LAST | SQL_FD_FETCH_PRIOR
                 | SQL_FD_FETCH_ABSOLUTE | SQL_FD_FETCH_RELATIVE | SQL_FD_FETCH_BOOKMARK},
    {.mInfoType = SQL_ODBC_API_CONFORMANCE, .mKind = ULN_INFO_KIND_U16, .mNumber = SQL_OAC_LEVEL1},
    {.mInfoType = SQL_ODBC_VER, .mKind = ULN_INFO_KIND_TEXT, .mText = "03.51"},
    {.mInfoType = SQL_ROW_UPDATES, .mKind = ULN_INFO_KIND_TEXT, .mText = "N"},
    {.mInfoType = SQL_SERVER_NAME, .mKind = ULN_INFO_KIND_TEXT, .mText = ""},
    {.mInfoType = SQL_SEARCH_PATTERN_ESCAPE, .mKind = ULN_INFO_KIND_TEXT, .mText = ""},
    {.mInfoType = SQL_ODBC_SQL_CONFORMANCE, .mKind = ULN_INFO_KIND_U16, .mNumber = SQL_OSC_CORE},
    {.mInfoType = SQL_DATABASE_NAME, .mKind = ULN_INFO_KIND_TEXT, .mText = "database"},
    {.mInfoType = SQL_DBMS_NAME, .mKind = ULN_INFO_KIND_TEXT, .mText = "Zephalon"},
    {.mInfoType = SQL_DBMS_VER, .mKind = ULN_INFO_KIND_DBMS_VERSION},
    {.mInfoType = SQL_ACCESSIBLE_TABLES, .mKind = ULN_INFO_KIND_TEXT, .mText = "Y"},
    {.mInfoType = SQL_ACCESSIBLE_PROCEDURES, .mKind = ULN_INFO_KIND_TEXT, .mText = "Y"},
    {.mInfoType = SQL_PROCEDURES, .mKind = ULN_INFO_KIND_TEXT, .mText = "Y"},
    {.mInfoType = SQL_CONCAT_NULL_BEHAVIOR, .mKind = ULN_INFO_KIND_U16, .mNumber = SQL_CB_NON_NULL},
    {.mInfoType = SQL_CURSOR_COMMIT_BEHAVIOR, .mKind = ULN_INFO_KIND_U16, .mNumber = SQL_CB_CLOSE},
    {.mInfoType = SQL_CURSOR_ROLLBACK_BEHAVIOR, .mKind = ULN_INFO_KIND_U16, .mNumber = SQL_CB_CLOSE},
    {.mInfoType = SQL_DATA_SOURCE_READ_ONLY, .mKind = ULN_INFO_KIND_TEXT, .mText = "N"},
    {.mInfoType = SQL_DEFAULT_TXN_ISOLATION, .mKind = ULN_INFO_KIND_U32, .mNumber = SQL_TXN_READ_COMMITTED},
    {.mInfoType = SQL_EXPRESSIONS_IN_ORDERBY, .mKind = ULN_INFO_KIND_TEXT, .mText = "Y"},
    {.mInfoType = SQL_IDENTIFIER_CASE, .mKind = ULN_INFO_KIND_U16, .mNumber = SQL_IC_UPPER},
    {.mInfoType = SQL_IDENTIFIER_QUOTE_CHAR, .mKind = ULN_INFO_KIND_TEXT, .mText = " "},
    {.mInfoType = SQL_MAX_COLUMN_NAME_LEN, .mKind = ULN_INFO_KIND_U16, .mNumber = kUlnInfoNameLength},
    {.mInfoType = SQL_MAX_CURSOR_NAME_LEN, .mKind = ULN_INFO_KIND_U16, .mNumber = kUlnInfoNameLength},
    {.mInfoType = SQL_MAX_SCHEMA_NAME_LEN, .mKind = ULN_INFO_KIND_U16, .mNumber = kUlnInfoNameLength},
    {.mInfoType = SQL_MAX_PROCEDURE_NAME_LEN, .mKind = ULN_INFO_KIND_U16, .mNumber = kUlnInfoNameLength},
    {.mInfoType = SQL_MAX_CATALOG_NAME_LEN, .mKind = ULN_INFO_KIND_U16, .mNumber = 0},
    {.mInfoType = SQL_MAX_TABLE_NAME_LEN, .mKind = ULN_INFO_KIND_U16, .mNumber = kUlnInfoNameLength},
    {.mInfoType = SQL_MULT_RESULT_SETS, .mKind = ULN_INFO_KIND_TEXT, .mText = "N"},
    {.mInfoType = SQL_MULTIPLE_ACTIVE_TXN, .mKind = ULN_INFO_KIND_TEXT, .mText = "N"},
    {.mInfoType = SQL_OUTER_JOINS, .mKind = ULN_INFO_KIND_TEXT, .mText = "N"},
    {.mInfoType = SQL_SCHEMA_TERM, .mKind = ULN_INFO_KIND_TEXT, .mText = "schema"},
    {.mInfoType = SQL_PROCEDURE_TERM, .mKind = ULN_INFO_KIND_TEXT, .mText = "procedure"},
    {.mInfoType = SQL_CATALOG_NAME_SEPARATOR, .mKind = ULN_INFO_KIND_TEXT, .mText = ""},
    {.mInfoType = SQL_CATALOG_TERM, .mKind = ULN_INFO_KIND_TEXT, .mText = ""},
    {.mInfoType = SQL_SCROLL_CONCURRENCY, .mKind = ULN_INFO_KIND_U32, .mNumber = SQL_SCCO_READ_ONLY},
    {.mInfoType = SQL_SCROLL_OPTIONS, .mKind = ULN_INFO_KIND_U32, .mNumber = SQL_SO_FORWARD_ONLY | SQL_SO_STATIC},
    {.mInfoType = SQL_TABLE_TERM, .mKind = ULN_INFO_KIND_TEXT, .mText = "table"},
    {.mInfoType = SQL_TXN_CAPABLE, .mKind = ULN_INFO_KIND_U16, .mNumber = SQL_TC_DDL_COMMIT},
    {.mInfoType = SQL_USER_NAME, .mKind = ULN_INFO_KIND_USER_NAME},
    {.mInfoType = SQL_CONVERT_FUNCTIONS, .mKind = ULN_INFO_KIND_U32, .mNumber = 0},
    {.mInfoType = SQL_NUMERIC_FUNCTIONS, .mKind = ULN_INFO_KIND_U32,
     .mNumber = SQL_FN_NUM_ABS | SQL_FN_NUM_CEILING | SQL_FN_NUM_FLOOR | SQL_FN_NUM_MOD | SQL_FN_NUM_SIGN
                 | SQL_FN_NUM_ROUND | SQL_FN_NUM_TRUNCATE},
    {.mInfoType = SQL_STRING_FUNCTIONS, .mKind = ULN_INFO_KIND_U32,
     .mNumber = SQL_FN_STR_LTRIM | SQL_FN_STR_LENGTH | SQL_FN_STR_LCASE | SQL_FN_STR_RTRIM | SQL_FN_STR_SUBSTRING
                 | SQL_FN_STR_UCASE | SQL_FN_STR_CHAR_LENGTH | SQL_FN_STR_CHARACTER_LENGTH | SQL_FN_STR_OCTET_LENGTH
                 | SQL_FN_STR_POSITION},
    {.mInfoType = SQL_SYSTEM_FUNCTIONS, .mKind = ULN_INFO_KIND_U32, .mNumber = 0},
    {.mInfoType = SQL_TIMEDATE_FUNCTIONS, .mKind = ULN_INFO_KIND_U32, .mNumber = SQL_FN_TD_EXTRACT},
    {.mInfoType = SQL_CONVERT_BIGINT, .mKind = ULN_INFO_KIND_U32, .mNumber = kUlnInfoConversions},
    {.mInfoType = SQL_CONVERT_BINARY, .mKind = ULN_INFO_KIND_U32, .mNumber = kUlnInfoConversions},
    {.mInfoType = SQL_CONVERT_BIT, .mKind = ULN_INFO_KIND_U32, .mNumber = kUlnInfoConversions},
    {.mInfoType = SQL_CONVERT_CHAR, .mKind = ULN_INFO_KIND_U32, .mNumber = kUlnInfoConversions},
    {.mInfoType = SQL_CONVERT_DATE, .mKind = ULN_INFO_KIND_U32, .mNumber = kUlnInfoConversions},
    {.mInfoType = SQL_CONVERT_DECIMAL, .mKind = ULN_INFO_KIND_U32, .mNumber = kUlnInfoConversions},
    {.mInfoType = SQL_CONVERT_DOUBLE, .mKind = ULN_INFO_KIND_U32, .mNumber = kUlnInfoConversions},
    {.mInfoType = SQL_CONVERT_FLOAT, .mKind = ULN_INFO_KIND_U32, .mNumber = kUlnInfoConversions},
    {.mInfoType = SQL_CONVERT_INTEGER, .mKind = ULN_INFO_KIND_U32, .mNumber = kUlnInfoConversions},
    {.mInfoType = SQL_CONVERT_LONGVARCHAR, .mKind = ULN_INFO_KIND_U32, .mNumber = kUlnInfoConversions},
    {.mInfoType = SQL_CONVERT_NUMERIC, .mKind = ULN_INFO_KIND_U32, .mNumber = kUlnInfoConversions},
    {.mInfoType = SQL_CONVERT_REAL, .mKind = ULN_INFO_KIND_U32, .mNumber = kUlnInfoConversions},
    {.mInfoType = SQL_CONVERT_SMALLINT, .mKind = ULN_INFO_KIND_U32, .mNumber = kUlnInfoConversions},
    {.mInfoType = SQL_CONVERT_TIME, .mKind = ULN_INFO_KIND_U32, .mNumber = kUlnInfoConversions},
    {.mInfoType = SQL_CONVERT_TIMESTAMP, .mKind = ULN_INFO_KIND_U32, .mNumber = kUlnInfoConversions},
    {.mInfoType = SQL_CONVERT_TINYINT, .mKind = ULN_INFO_KIND_U32, .mNumber = kUlnInfoConversions},
    {.mInfoType = SQL_CONVERT_VARBINARY, .mKind = ULN_INFO_KIND_U32, .mNumber = kUlnInfoConversions},
    {.mInfoType = SQL_CONVERT_VARCHAR, .mKind = ULN_INFO_KIND_U32, .mNumber = kUlnInfoConversions},
    {.mInfoType = SQL_CONVERT_LONGVARBINARY, .mKind = ULN_INFO_KIND_U32, .mNumber = kUlnInfoConversions},
    {.mInfoType = SQL_TXN_ISOLATION_OPTION, .mKind = ULN_INFO_KIND_U32,
     .mNumber = SQL_TXN_READ_COMMITTED | SQL_TXN_REPEATABLE_READ | SQL_TXN_SERIALIZABLE},
    {.mInfoType = SQL_INTEGRITY, .mKind = ULN_INFO_KIND_TEXT, .mText = "Y"},
    {.mInfoType = SQL_CORRELATION_NAME, .mKind = ULN_INFO_KIND_U16, .mNumber = SQL_CN_DIFFERENT},
    {.mInfoType = SQL_NON_NULLABLE_COLUMNS, .mKind = ULN_INFO_KIND_U16, .mNumber = SQL_NNC_NON_NULL},
    {.mInfoType = SQL_DRIVER_ODBC_VER, .mKind = ULN_INFO_KIND_TEXT, .mText = "03.51"},
    {.mInfoType = SQL_LOCK_TYPES, .mKind = ULN_INFO_KIND_U32, .mNumber = 0},
    {.mInfoType = SQL_POS_OPERATIONS, .mKind = ULN_INFO_KIND_U32, .mNumber = SQL_POS_POSITION},
    {.mInfoType = SQL_POSITIONED_STATEMENTS, .mKind = ULN_INFO_KIND_U32, .mNumber = 0},
    {.mInfoType = SQL_GETDATA_EXTENSIONS, .mKind = ULN_INFO_KIND_U32,
     .mNumber = SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER | SQL_GD_BOUND},
    {.mInfoType = SQL_BOOKMARK_PERSISTENCE, .mKind = ULN_INFO_KIND_U32, .mNumber = 0},
    {.mInfoType = SQL_STATIC_SENSITIVITY, .mKind = ULN_INFO_KIND_U32, .mNumber = 0},
    {.mInfoType = SQL_FILE_USAGE, .mKind = ULN_INFO_KIND_U16, .mNumber = 0},
    {.mInfoType = SQL_NULL_COLLATION, .mKind = ULN_INFO_KIND_U16, .mNumber = SQL_NC_END},
    {.mInfoType = SQL_ALTER_TABLE, .mKind = ULN_INFO_KIND_U32,
     .mNumber = SQL_AT_ADD_COLUMN_SINGLE | SQL_AT_ADD_COLUMN_DEFAULT | SQL_AT_SET_COLUMN_DEFAULT
                 | SQL_AT_DROP_COLUMN_DEFAULT | SQL_AT_ADD_TABLE_CONSTRAINT | SQL_AT_CONSTRAINT_NAME_DEFINITION},
    {.mInfoType = SQL_COLUMN_ALIAS, .mKind = ULN_INFO_KIND_TEXT, .mText = "Y"},
    {.mInfoType = SQL_GROUP_BY, .mKind = ULN_INFO_KIND_U16, .mNumber = SQL_GB_GROUP_BY_EQUALS_SELECT},
    {.mInfoType = SQL_KEYWORDS, .mKind = ULN_INFO_KIND_TEXT, .mText = kUlnInfoKeywords},
    {.mInfoType = SQL_ORDER_BY_COLUMNS_IN_SELECT, .mKind = ULN_INFO_KIND_TEXT, .mText = "N"},
    {.mInfoType = SQL_SCHEMA_USAGE, .mKind = ULN_INFO_KIND_U32,
     .mNumber = SQL_SU_DML_STATEMENTS | SQL_SU_TABLE_DEFINITION | SQL_SU_PRIVILEGE_DEFINITION},
    {.mInfoType = SQL_CATALOG_USAGE, .mKind = ULN_INFO_KIND_U32, .mNumber = 0},
    {.mInfoType = SQL_QUOTED_IDENTIFIER_CASE, .mKind = ULN_INFO_KIND_U16, .mNumber = SQL_IC_SENSITIVE},
    {.mInfoType = SQL_SPECIAL_CHARACTERS, .mKind = ULN_INFO_KIND_TEXT, .mText = "_"},
    {.mInfoType = SQL_SUBQUERIES, .mKind = ULN_INFO_KIND_U32, .mNumber = SQL_SQ_CORRELATED_SUBQUERIES},
    {.mInfoType = SQL_UNION, .mKind = ULN_INFO_KIND_U32, .mNumber = SQL_U_UNION | SQL_U_UNION_ALL},
    {.mInfoType = SQL_MAX_COLUMNS_IN_GROUP_BY, .mKind = ULN_INFO_KIND_U16, .mNumber = 0},
    {.mInfoType = SQL_MAX_COLUMNS_IN_INDEX, .mKind = ULN_INFO_KIND_U16, .mNumber = 0},
    {.mInfoType = SQL_MAX_COLUMNS_IN_ORDER_BY, .mKind = ULN_INFO_KIND_U16, .mNumber = 0},
    {.mInfoType = SQL_MAX_COLUMNS_IN_SELECT, .mKind = ULN_INFO_KIND_U16, .mNumber = 0},
    {.mInfoType = SQL_MAX_COLUMNS_IN_TABLE, .mKind = ULN_INFO_KIND_U16, .mNumber = ULN_STMT_MAX_COLUMNS},
    {.mInfoType = SQL_MAX_INDEX_SIZE, .mKind = ULN_INFO_KIND_U32, .mNumber = 0},
    {.mInfoType = SQL_MAX_ROW_SIZE_INCLUDES_LONG, .mKind = ULN_INFO_KIND_TEXT, .mText = "N"},
    {.mInfoType = SQL_MAX_ROW_SIZE, .mKind = ULN_INFO_KIND_U32, .mNumber = 0},
    {.mInfoType = SQL_MAX_STATEMENT_LEN, .mKind = ULN_INFO_KIND_U32, .mNumber = 0},
    {.mInfoType = SQL_MAX_TABLES_IN_SELECT, .mKind = ULN_INFO_KIND_U16, .mNumber = 0},
    {.mInfoType = SQL_MAX_USER_NAME_LEN, .mKind = ULN_INFO_KIND_U16, .mNumber = kUlnInfoNameLength},
    {.mInfoType = SQL_MAX_CHAR_LITERAL_LEN, .mKind = ULN_INFO_KIND_U32, .mNumber = kUlnInfoCharLiteralLength},
    {.mInfoType = SQL_TIMEDATE_ADD_INTERVALS, .mKind = ULN_INFO_KIND_U32, .mNumber = 0},
    {.mInfoType = SQL_TIMEDATE_DIFF_INTERVALS, .mKind = ULN_INFO_KIND_U32, .mNumber = 0},
    {.mInfoType = SQL_NEED_LONG_DATA_LEN, .mKind = ULN_INFO_KIND_TEXT, .mText = "Y"},
    {.mInfoType = SQL_MAX_BINARY_LITERAL_LEN, .mKind = ULN_INFO_KIND_U32, .mNumber = kUlnInfoBinaryLiteralLength},
    {.mInfoType = SQL_LIKE_ESCAPE_CLAUSE, .mKind = ULN_INFO_KIND_TEXT, .mText = "N"},
    {.mInfoType = SQL_CATALOG_LOCATION, .mKind = ULN_INFO_KIND_U16, .mNumber = 0},
    {.mInfoType = SQL_OJ_CAPABILITIES, .mKind = ULN_INFO_KIND_U32, .mNumber = 0},
    {.mInfoType = SQL_ACTIVE_ENVIRONMENTS, .mKind = ULN_INFO_KIND_U16, .mNumber = 1},
    {.mInfoType = SQL_ALTER_DOMAIN, .mKind = ULN_INFO_KIND_U32, .mNumber = 0},
    {.mInfoType = SQL_SQL_CONFORMANCE, .mKind = ULN_INFO_KIND_U32, .mNumber = SQL_SC_SQL92_ENTRY},
    {.mInfoType = SQL_DATETIME_LITERALS, .mKind = ULN_INFO_KIND_U32, .mNumber = 0},
    {.mInfoType = SQL_BATCH_ROW_COUNT, .mKind = ULN_INFO_KIND_U32, .mNumber = 0},
    {.mInfoType = SQL_BATCH_SUPPORT, .mKind = ULN_INFO_KIND_U32, .mNumber = 0},
    {.mInfoType = SQL_CONVERT_WCHAR, .mKind = ULN_INFO_KIND_U32, .mNumber = kUlnInfoConversions},
    {.mInfoType = SQL_CONVERT_INTERVAL_DAY_TIME, .mKind = ULN_INFO_KIND_U32, .mNumber = kUlnInfoConversions},
    {.mInfoType = SQL_CONVERT_INTERVAL_YEAR_MONTH, .mKind = ULN_INFO_KIND_U32, .mNumber = kUlnInfoConversions},
    {.mInfoType = SQL_CONVERT_WLONGVARCHAR, .mKind = ULN_INFO_KIND_U32, .mNumber = kUlnInfoConversions},
    {.mInfoType = SQL_CONVERT_WVARCHAR, .mKind = ULN_INFO_KIND_U32, .mNumber = kUlnInfoConversions},
    {.mInfoType = SQL_CREATE_ASSERTION, .mKind = ULN_INFO_KIND_U32, .mNumber = 0},
    {.mInfoType = SQL_CREATE_CHARACTER_SET, .mKind = ULN_INFO_KIND_U32, .mNumber = 0},
    {.mInfoType = SQL_CREATE_COLLATION, .mKind = ULN_INFO_KIND_U32, .mNumber = 0},
    {.mInfoType = SQL_CREATE_DOMAIN, .mKind = ULN_INFO_KIND_U32, .mNumber = 0},
    {.mInfoType = SQL_CREATE_SCHEMA, .mKind = ULN_INFO_KIND_U32,
     .mNumber = SQL_CS_CREATE_SCHEMA | SQL_CS_AUTHORIZATION},
    {.mInfoType = SQL_CREATE_TABLE, .mKind = ULN_INFO_KIND_U32,
     .mNumber = SQL_CT_CREATE_TABLE | SQL_CT_COLUMN_CONSTRAINT | SQL_CT_COLUMN_DEFAULT | SQL_CT_TABLE_CONSTRAINT
                 | SQL_CT_CONSTRAINT_NAME_DEFINITION},
    {.mInfoType = SQL_CREATE_TRANSLATION, .mKind = ULN_INFO_KIND_U32, .mNumber = 0},
    {.mInfoType = SQL_CREATE_VIEW, .mKind = ULN_INFO_KIND_U32, .mNumber = 0},
    {.mInfoType = SQL_DROP_ASSERTION, .mKind = ULN_INFO_KIND_U32, .mNumber = 0},
    {.mInfoType = SQL_DROP_CHARACTER_SET, .mKind = ULN_INFO_KIND_U32, .mNumber = 0},
    {.mInfoType = SQL_DROP_COLLATION, .mKind = ULN_INFO_KIND_U32, .mNumber = 0},
    {.mInfoType = SQL_DROP_DOMAIN, .mKind = ULN_INFO_KIND_U32, .mNumber = 0},
    {.mInfoType = SQL_DROP_SCHEMA, .mKind = ULN_INFO_KIND_U32,
     .mNumber = SQL_DS_DROP_SCHEMA | SQL_DS_RESTRICT | SQL_DS_CASCADE},
    {.mInfoType = SQL_DROP_TABLE, .mKind = ULN_INFO_KIND_U32, .mNumber = SQL_DT_DROP_TABLE},
    {.mInfoType = SQL_DROP_TRANSLATION, .mKind = ULN_INFO_KIND_U32, .mNumber = 0},
    {.mInfoType = SQL_DROP_VIEW, .mKind = ULN_INFO_KIND_U32, .mNumber = 0},
    {.mInfoType = SQL_DYNAMIC_CURSOR_ATTRIBUTES1, .mKind = ULN_INFO_KIND_U32, .mNumber = 0},
    {.mInfoType = SQL_DYNAMIC_CURSOR_ATTRIBUTES2, .mKind = ULN_INFO_KIND_U32, .mNumber = 0},
    {.mInfoType = SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1, .mKind = ULN_INFO_KIND_U32, .mNumber = SQL_CA1_NEXT},
    {.mInfoType = SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES2, .mKind = ULN_INFO_KIND_U32,
     .mNumber = SQL_CA2_READ_ONLY_CONCURRENCY},
    {.mInfoType = SQL_INDEX_KEYWORDS, .mKind = ULN_INFO_KIND_U32, .mNumber = SQL_IK_ASC | SQL_IK_DESC},
    {.mInfoType = SQL_INFO_SCHEMA_VIEWS, .mKind = ULN_INFO_KIND_U32, .mNumber = 0},
    {.mInfoType = SQL_KEYSET_CURSOR_ATTRIBUTES1, .mKind = ULN_INFO_KIND_U32,
     .mNumber = SQL_CA1_NEXT | SQL_CA1_ABSOLUTE | SQL_CA1_RELATIVE | SQL_CA1_BOOKMARK | SQL_CA1_LOCK_NO_CHANGE
                 | SQL_CA1_POS_POSITION | SQL_CA1_POS_UPDATE | SQL_CA1_POS_DELETE | SQL_CA1_POS_REFRESH
                 | SQL_CA1_BULK_ADD | SQL_CA1_BULK_UPDATE_BY_BOOKMARK | SQL_CA1_BULK_DELETE_BY_BOOKMARK
                 | SQL_CA1_BULK_FETCH_BY_BOOKMARK},
    {.mInfoType = SQL_KEYSET_CURSOR_ATTRIBUTES2, .mKind = ULN_INFO_KIND_U32,
     .mNumber = SQL_CA2_READ_ONLY_CONCURRENCY | SQL_CA2_OPT_ROWVER_CONCURRENCY | SQL_CA2_SENSITIVITY_DELETIONS
                 | SQL_CA2_SENSITIVITY_UPDATES},
    {.mInfoType = SQL_ODBC_INTERFACE_CONFORMANCE, .mKind = ULN_INFO_KIND_U32, .mNumber = SQL_OIC_CORE},
    {.mInfoType = SQL_PARAM_ARRAY_ROW_COUNTS, .mKind = ULN_INFO_KIND_U32, .mNumber = SQL_PARC_BATCH},
    {.mInfoType = SQL_PARAM_ARRAY_SELECTS, .mKind = ULN_INFO_KIND_U32, .mNumber = SQL_PAS_NO_SELECT},
    {.mInfoType = SQL_SQL92_DATETIME_FUNCTIONS, .mKind = ULN_INFO_KIND_U32, .mNumber = SQL_SDF_CURRENT_DATE},
    {.mInfoType = SQL_SQL92_FOREIGN_KEY_DELETE_RULE, .mKind = ULN_INFO_KIND_U32, .mNumber = SQL_SFKD_NO_ACTION},
    {.mInfoType = SQL_SQL92_FOREIGN_KEY_UPDATE_RULE, .mKind = ULN_INFO_KIND_U32, .mNumber = SQL_SFKU_NO_ACTION},
    {.mInfoType = SQL_SQL92_GRANT, .mKind = ULN_INFO_KIND_U32, .mNumber = 0},
    {.mInfoType = SQL_SQL92_NUMERIC_VALUE_FUNCTIONS, .mKind = ULN_INFO_KIND_U32, .mNumber = 0},
    {.mInfoType = SQL_SQL92_PREDICATES, .mKind = ULN_INFO_KIND_U32,
     .mNumber = SQL_SP_EXISTS | SQL_SP_ISNOTNULL | SQL_SP_ISNULL | SQL_SP_UNIQUE | SQL_SP_LIKE | SQL_SP_IN
                 | SQL_SP_BETWEEN | SQL_SP_QUANTIFIED_COMPARISON},
    {.mInfoType = SQL_SQL92_RELATIONAL_JOIN_OPERATORS, .mKind = ULN_INFO_KIND_U32,
     .mNumber = SQL_SRJO_CORRESPONDING_CLAUSE | SQL_SRJO_EXCEPT_JOIN | SQL_SRJO_FULL_OUTER_JOIN | SQL_SRJO_INNER_JOIN
                 | SQL_SRJO_INTERSECT_JOIN},
    {.mInfoType = SQL_SQL92_REVOKE, .mKind = ULN_INFO_KIND_U32, .mNumber = 0},
    {.mInfoType = SQL_SQL92_ROW_VALUE_CONSTRUCTOR, .mKind = ULN_INFO_KIND_U32,
     .mNumber = SQL_SRVC_VALUE_EXPRESSION | SQL_SRVC_NULL | SQL_SRVC_DEFAULT | SQL_SRVC_ROW_SUBQUERY},
    {.mInfoType = SQL_SQL92_STRING_FUNCTIONS, .mKind = ULN_INFO_KIND_U32,
     .mNumber = SQL_SSF_UPPER | SQL_SSF_SUBSTRING | SQL_SSF_TRIM_BOTH | SQL_SSF_TRIM_LEADING | SQL_SSF_TRIM_TRAILING},
    {.mInfoType = SQL_SQL92_VALUE_EXPRESSIONS, .mKind = ULN_INFO_KIND_U32, .mNumber = 0},
    {.mInfoType = SQL_STANDARD_CLI_CONFORMANCE, .mKind = ULN_INFO_KIND_U32,
     .mNumber = SQL_SCC_XOPEN_CLI_VERSION1 | SQL_SCC_ISO92_CLI},
    {.mInfoType = SQL_STATIC_CURSOR_ATTRIBUTES1, .mKind = ULN_INFO_KIND_U32,
     .mNumber = SQL_CA1_NEXT | SQL_CA1_ABSOLUTE | SQL_CA1_RELATIVE | SQL_CA1_BOOKMARK | SQL_CA1_POS_POSITION
                 | SQL_CA1_POS_REFRESH | SQL_CA1_BULK_FETCH_BY_BOOKMARK},
    {.mInfoType = SQL_STATIC_CURSOR_ATTRIBUTES2, .mKind = ULN_INFO_KIND_U32, .mNumber = SQL_CA2_READ_ONLY_CONCURRENCY},
    {.mInfoType = SQL_AGGREGATE_FUNCTIONS, .mKind = ULN_INFO_KIND_U32,
     .mNumber = SQL_AF_AVG | SQL_AF_COUNT | SQL_AF_MAX | SQL_AF_MIN | SQL_AF_SUM | SQL_AF_DISTINCT | SQL_AF_ALL},
    {.mInfoType = SQL_DDL_INDEX, .mKind = ULN_INFO_KIND_U32, .mNumber = SQL_DI_CREATE_INDEX | SQL_DI_DROP_INDEX},
    {.mInfoType = SQL_DM_VER, .mKind = ULN_INFO_KIND_TEXT, .mText = "03.52.0000.0000"},
    {.mInfoType = SQL_INSERT_STATEMENT, .mKind = ULN_INFO_KIND_U32,
     .mNumber = SQL_IS_INSERT_LITERALS | SQL_IS_INSERT_SEARCHED | SQL_IS_SELECT_INTO},
    {.mInfoType = ZEPHALON_PROTOCOL_VERSION, .mKind = ULN_INFO_KIND_TEXT, .mText = kUlnInfoProtocolVersion},
    {.mInfoType = SQL_CURSOR_SENSITIVITY, .mKind = ULN_INFO_KIND_U32, .mNumber = SQL_INSENSITIVE},
    {.mInfoType = SQL_DESCRIBE_PARAMETER, .mKind = ULN_INFO_KIND_TEXT, .mText = "N"},
    {.mInfoType = SQL_CATALOG_NAME, .mKind = ULN_INFO_KIND_TEXT, .mText = "N"},
    {.mInfoType = SQL_COLLATION_SEQ, .mKind = ULN_INFO_KIND_TEXT, .mText = ""},
    {.mInfoType = SQL_MAX_IDENTIFIER_LEN, .mKind = ULN_INFO_KIND_U16, .mNumber = kUlnInfoNameLength},
    {.mInfoType = SQL_ASYNC_MODE, .mKind = ULN_INFO_KIND_U32, .mNumber = 0},
    {.mInfoType = SQL_MAX_ASYNC_CONCURRENT_STATEMENTS, .mKind = ULN_INFO_KIND_U32, .mNumber = 0},
};
// The count has to be taken here, where the array's size is known; the header declares the array
// without a bound, so sizeof cannot be applied to it in ulnGetInfo.cpp. It follows the rows by
// itself when one is added or removed. ulnGetInfoFind uses it twice: as the upper end of its
// search, and to recognise a search that ran past the last row. Being a compile-time constant, it
// has its value before any code runs at startup.
const size_t gUlnInfoAnswerCount = sizeof(gUlnInfoAnswers) / sizeof(gUlnInfoAnswers[0]);

namespace {

// Tells whether the info types rise strictly from row to row, which is what ulnGetInfoFind's
// binary search needs. It is constexpr, and so is the table, so that the static_assert below can
// run it during compilation; a table that were merely const could not have its members read there.
// Nothing calls it at run time, so the check costs a running program nothing.
constexpr bool ulnInfoAnswersAscend()
{
    // Starts at the second row because each row is compared with the one before it; starting at 0
    // would read in front of the array. A table of n rows takes n - 1 comparisons, and a single
    // row passes without any.
    for (size_t i = 1; i < sizeof(gUlnInfoAnswers) / sizeof(gUlnInfoAnswers[0]); i++) {
        // Equal types are refused along with falling ones, hence >= and not >. Types 6, 7, 7 fail
        // at the third row because 7 >= 7, and 6, 8, 7 fail there because 8 >= 7. Looking at
        // neighbours is enough: if each type is below the next, it is below all later ones too, so
        // a duplicate cannot hide further down the table.
        if (gUlnInfoAnswers[i - 1].mInfoType >= gUlnInfoAnswers[i].mInfoType) {
            // One bad pair settles the answer. The compiler's message will name the failed
            // assertion but not necessarily the row, so whoever added a row should compare its
            // info type value with those of its two neighbours.
            return false;
        }
    }
    return true;
}
// Without this check a misplaced row would go unnoticed until an application asked for it. With
// types in the order 10, 30, 20, a search for 20 looks at 30, drops the upper part, looks at 10
// and stops at 30: no match, so SQLGetInfo would raise HY096 for a type that has a row. With a
// type entered twice, the search would settle on the first of the two rows and the second would
// never be answered.
static_assert(ulnInfoAnswersAscend(), "the answers are sorted by info type, each type once");

}  // namespace

// One entry here feeds all three forms of SQLGetFunctions: the ODBC 3 bitmap, the single query,
// and, for ids below 100, the ODBC 2 list. The order is free and a repeated id would do no harm,
// since the readers scan the whole table and only set bits or flags. An id must fit the bitmap's
// 250 words, so it has to be below 4000, and it must also lie in the ranges of
// ulnIsFunctionIdInRange, or it would show in the bitmap and yet raise HY095 when asked for alone.
// A function left out, such as SQLSetCursorName with id 21, is answered SQL_FALSE.
constexpr uint16_t ulnSupportedFunctions[] = {
    SQL_API_SQLALLOCHANDLE,
    SQL_API_SQLALLOCHANDLESTD,
    SQL_API_SQLBINDCOL,
    SQL_API_SQLBINDPARAMETER,
    SQL_API_SQLBULKOPERATIONS,
    SQL_API_SQLCANCEL,
    SQL_API_SQLCLOSECURSOR,
    SQL_API_SQLCOLATTRIBUTE,
    SQL_API_SQLCOLUMNS,
    SQL_API_SQLCONNECT,
    SQL_API_SQLDESCRIBECOL,
    SQL_API_SQLDESCRIBEPARAM,
    SQL_API_SQLDISCONNECT,
    SQL_API_SQLDRIVERCONNECT,
    SQL_API_SQLENDTRAN,
    SQL_API_SQLEXECDIRECT,
    SQL_API_SQLEXECUTE,
    SQL_API_SQLEXTENDEDFETCH,
    SQL_API_SQLFETCH,
    SQL_API_SQLFETCHSCROLL,
    SQL_API_SQLFOREIGNKEYS,
    SQL_API_SQLFREEHANDLE,
    SQL_API_SQLFREESTMT,
    SQL_API_SQLGETCONNECTATTR,
    SQL_API_SQLGETDATA,
    SQL_API_SQLGETDESCFIELD,
    SQL_API_SQLGETDESCREC,
    SQL_API_SQLGETDIAGFIELD,
    SQL_API_SQLGETDIAGREC,
    SQL_API_SQLGETENVATTR,
    SQL_API_SQLGETFUNCTIONS,
    SQL_API_SQLGETINFO,
    SQL_API_SQLGETSTMTATTR,
    SQL_API_SQLGETSTMTOPTION,
    SQL_API_SQLGETTYPEINFO,
    SQL_API_SQLMORERESULTS,
    SQL_API_SQLNATIVESQL,
    SQL_API_SQLNUMPARAMS,
    SQL_API_SQLNUMRESULTCOLS,
    SQL_API_SQLPARAMDATA,
    SQL_API_SQLPREPARE,
    SQL_API_SQLPRIMARYKEYS,
    SQL_API_SQLPROCEDURECOLUMNS,
    SQL_API_SQLPROCEDURES,
    SQL_API_SQLPUTDATA,
    SQL_API_SQLROWCOUNT,
    SQL_API_SQLSETCONNECTATTR,
    SQL_API_SQLSETDESCFIELD,
    SQL_API_SQLSETENVATTR,
    SQL_API_SQLSETPOS,
    SQL_API_SQLSETSTMTATTR,
    SQL_API_SQLSETSTMTOPTION,
    SQL_API_SQLSPECIALCOLUMNS,
    SQL_API_SQLSTATISTICS,
    SQL_API_SQLTABLEPRIVILEGES,
    SQL_API_SQLTABLES,
};
// Bounds the loops in ulnGetInfo.cpp, which see the array only through its extern declaration and
// cannot work out its size. Each id takes two bytes, so the 56 ids above make 112 / 2 = 56.
// Because it is computed, adding a function means adding its line to the table and nothing else.
const size_t ulnSupportedFunctionCount = sizeof(ulnSupportedFunctions) / sizeof(ulnSupportedFunctions[0]);

// These ids never reach the ODBC 3 bitmap. SQLAllocEnv, id 2, shows the difference between the
// other two forms: entry 2 of the ODBC 2 list is SQL_TRUE in any environment, while a single query
// for it gives SQL_TRUE on an ODBC 2 environment and SQL_FALSE on an ODBC 3 one. SQLGetStmtOption
// and SQLSetStmtOption stand in the supported table instead, so they are reported whatever the
// version. Ids are used directly as indexes into the list of 100 entries, so an id of 100 or more
// must not be added here.
constexpr uint16_t gUlnOdbc2Functions[] = {
    SQL_API_SQLALLOCCONNECT,     SQL_API_SQLALLOCENV,    SQL_API_SQLALLOCSTMT,        SQL_API_SQLERROR,
    SQL_API_SQLFREECONNECT,      SQL_API_SQLFREEENV,     SQL_API_SQLSETPARAM,         SQL_API_SQLTRANSACT,
    SQL_API_SQLGETCONNECTOPTION, SQL_API_SQLSETCONNECTOPTION, SQL_API_SQLPARAMOPTIONS, SQL_API_SQLSETSCROLLOPTIONS,
};
// Bounds both the scan of ulnIsOdbc2Function and the loop that sets entries in the ODBC 2 list.
// The 12 ids of two bytes each give 24 / 2 = 12. SQLBindParam is not among them and not counted:
// ulnIsOdbc2Function tests for it separately.
const size_t gUlnOdbc2FunctionCount = sizeof(gUlnOdbc2Functions) / sizeof(gUlnOdbc2Functions[0]);
