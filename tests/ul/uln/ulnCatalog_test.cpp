// The catalog texts without a server: which conditions each builder adds for which
// arguments, the ODBC 2 and 3 column names, the name-length rules with the errors they
// raise, quotes doubled on every path, and the buffer limit. The fixed texts themselves
// are not restated here: a case names the pieces that must (or must not) appear.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "mt/mtcl/mtl.h"
#include "ul/uln/uln.h"
#include "ul/uln/ulnCatalog.h"
#include "ul/uln/ulnStateMachine.h"
#include "ul/uln/ulnStr.h"
#include "uln_test_handles.h"

namespace {

// The length defaults to SQL_NTS, so a bare text is measured up to its terminator; a case that
// tests a length passes it explicitly, and it may then disagree with the text, as in name("SYS",
// -105).
ulnCatalogName name(const char *aText, int16_t aLength = SQL_NTS) { return ulnCatalogName{aText, aLength}; }
// An argument that is not given: a null pointer, which the builders tell apart from an empty text.
// name("") as the foreign-key table already changes the order of ulnCatalogBuildForeignKeys, and
// as the table of ulnCatalogBuildTablePrivileges it still adds a LIKE ''.
const ulnCatalogName kNone = {nullptr, 0};

// A build's outcome: the text, or the error with its argument.
struct Built {
    int32_t     mRc;
    std::string mText;
    uint32_t    mError;
    // Carries the refused length or type exactly as the caller passed it. runErrorCases does not
    // compare it for the memory and null-pointer errors.
    int32_t     mErrorArg;
};

// Runs one builder against a fresh text of aSize bytes and copies the outcome out before the
// buffer goes away. The language module is always UTF-8; only the ODBC version, the size and the
// long-data setting vary. The defaults suit the cases that look at conditions, while the overflow
// test passes its own size.
Built build(const std::function<int32_t(ulnCatalogText *)> &aBuild, uint32_t aOdbcVersion = 3,
            int32_t aSize = ULN_CATALOG_TEXT_SIZE, uint8_t aLongDataCompat = 0)
{
    ulnCatalogConn    sConn = {.mLanguage = &mtclUTF8, .mOdbcVersion = aOdbcVersion, .mLongDataCompat = aLongDataCompat};
    // Exactly aSize bytes, with no slack, because the overflow test measures the limit to the
    // byte.
    std::vector<char> sBuffer((size_t)aSize);
    ulnCatalogText    sText;
    ulnCatalogTextInit(&sText, &sConn, sBuffer.data(), aSize);
    int32_t sRc = aBuild(&sText);
    // Holds after a failed build as well: whatever was appended before the error must still be
    // terminated, and mLength must count its bytes without the terminator.
    EXPECT_EQ(sText.mLength, (int32_t)strlen(sBuffer.data()));
    return Built{sRc, sBuffer.data(), sText.mError, sText.mErrorArg};
}

// Counts the places where the piece starts. The search resumes one character further, not one
// piece further, so overlapping matches count too: "''" is found twice in "'''".
size_t count(const std::string &aText, const std::string &aPiece)
{
    size_t sCount = 0;
    for (size_t i = aText.find(aPiece); i != std::string::npos; i = aText.find(aPiece, i + 1)) {
        sCount++;
    }
    return sCount;
}

// One builder call, the pieces its text must hold, the pieces it must not hold.
struct TextCase {
    const char                              *mCase;
    // Called with the text that build() has initialised. A lambda that captures by reference
    // relies on the strings of the test body, which outlive the run.
    std::function<int32_t(ulnCatalogText *)> mBuild;
    // Each piece is searched on its own, so the order of the pieces in this list proves nothing
    // about their order in the text. Where order matters, one piece has to span both parts, such
    // as a condition together with the ORDER BY after it.
    std::vector<std::string>                 mPresent;
    // Pieces are matched with case, so "like" does not exclude a "LIKE"; an entry has to be
    // spelled the way the builder in question writes it.
    std::vector<std::string>                 mAbsent;
    // Left out by the cases that want the ODBC 3 column names; the trailing 2 in some rows below
    // sets it.
    uint32_t                                 mOdbcVersion = 3;
};

// A build that fails ends the whole table, because ASSERT_EQ returns from this function; a missing
// or unwanted piece is only recorded, and the next case still runs. The case name in the trace
// tells which row a failure belongs to.
void runTextCases(const std::vector<TextCase> &aCases)
{
    for (const TextCase &sCase : aCases) {
        SCOPED_TRACE(sCase.mCase);
        Built sBuilt = build(sCase.mBuild, sCase.mOdbcVersion);
        ASSERT_EQ(sBuilt.mRc, 0) << std::hex << sBuilt.mError;
        for (const std::string &sPiece : sCase.mPresent) {
            EXPECT_NE(sBuilt.mText.find(sPiece), std::string::npos) << sPiece << "\nin: " << sBuilt.mText;
        }
        for (const std::string &sPiece : sCase.mAbsent) {
            EXPECT_EQ(sBuilt.mText.find(sPiece), std::string::npos) << sPiece << "\nin: " << sBuilt.mText;
        }
    }
}

// One builder call that must fail, with its error and argument.
struct ErrorCase {
    const char                              *mCase;
    std::function<int32_t(ulnCatalogText *)> mBuild;
    uint32_t                                 mError;
    // Compared only for errors that report an argument. In rows with ULN_EI_HY009_NULL_POINTER the
    // 0 just fills the field.
    int32_t                                  mErrorArg;
};

// Runs each case with the defaults of build(), so the text buffer has its full size and an
// expected error comes from the arguments and not from a lack of room.
void runErrorCases(const std::vector<ErrorCase> &aCases)
{
    for (const ErrorCase &sCase : aCases) {
        SCOPED_TRACE(sCase.mCase);
        Built sBuilt = build(sCase.mBuild);
        EXPECT_EQ(sBuilt.mRc, -1);
        EXPECT_EQ(sBuilt.mError, sCase.mError) << std::hex << sBuilt.mError;
        // For these two errors the cases make no statement about the argument, so it is left out
        // of the comparison.
        if (sCase.mError != ULN_EI_HY001_MEMORY && sCase.mError != ULN_EI_HY009_NULL_POINTER) {
            EXPECT_EQ(sBuilt.mErrorArg, sCase.mErrorArg);
        }
    }
}

// A requested type ends up as the number in the WHERE clause. The three timestamp spellings all
// become 9; the two long types become 40 and 30 only when the long-data setting is on, and without
// it SQL_LONGVARCHAR stays -1. SQL_ALL_TYPES gives no condition but an order.
TEST(UlnCatalog, GetTypeInfoMapsTheTypeIntoItsCondition)
{
    struct Case {
        int16_t     mType;
        uint8_t     mLongDataCompat;
        // Has to be the very end of the text, so a case also proves that nothing follows the
        // condition.
        std::string mTail;
    };
    const Case sCases[] = {
        {SQL_TYPE_TIMESTAMP, 0, " WHERE DATA_TYPE=9"}, {11, 0, " WHERE DATA_TYPE=9"}, {9, 0, " WHERE DATA_TYPE=9"},
        {SQL_LONGVARCHAR, 1, " WHERE DATA_TYPE=40"},   {SQL_LONGVARCHAR, 0, " WHERE DATA_TYPE=-1"},
        {SQL_LONGVARBINARY, 1, " WHERE DATA_TYPE=30"}, {SQL_ALL_TYPES, 0, " ORDER BY ODBC_DATA_TYPE, TYPE_NAME"},
        {20002, 0, " WHERE DATA_TYPE=20002"},
    };
    for (const Case &sCase : sCases) {
        SCOPED_TRACE(sCase.mType);
        int16_t sMapped = 0;
        Built   sBuilt = build([&](ulnCatalogText *t) { return ulnCatalogBuildGetTypeInfo(t, sCase.mType, &sMapped); },
                               3, ULN_CATALOG_TYPEINFO_TEXT_SIZE, sCase.mLongDataCompat);
        ASSERT_EQ(sBuilt.mRc, 0);
        // Takes as many characters from the end as the tail is long. Comparing the end, not
        // searching, keeps " WHERE DATA_TYPE=9" from matching a longer number that begins with 9.
        EXPECT_EQ(sBuilt.mText.substr(sBuilt.mText.size() - sCase.mTail.size()), sCase.mTail);
        // The first occurrence of the table name must be the one right in front of the tail. That
        // excludes both a second mention earlier in the text and any extra condition between the
        // table and the tail.
        EXPECT_EQ(sBuilt.mText.find("X$DATATYPE"), sBuilt.mText.size() - sCase.mTail.size() - strlen("X$DATATYPE"));
    }
    // Not every number passes through: 20002 above goes into the condition unchanged, while these
    // four are refused, with the type itself as the error's argument.
    for (int16_t sRefused : {(int16_t)14, (int16_t)-10, (int16_t)94, (int16_t)10004}) {
        int16_t sMapped = 0;
        Built   sBuilt = build([&](ulnCatalogText *t) { return ulnCatalogBuildGetTypeInfo(t, sRefused, &sMapped); });
        EXPECT_EQ(sBuilt.mRc, -1);
        EXPECT_EQ(sBuilt.mError, ULN_EI_HY004_SQL_TYPE);
        EXPECT_EQ(sBuilt.mErrorArg, sRefused);
        // A refused type must leave no partial statement behind in the buffer.
        EXPECT_EQ(sBuilt.mText, "");
    }
}

// Covers the two things the arguments of ulnCatalogBuildTables decide. A "%" in one of them can
// turn the call into a list of catalogs, schemas or types; otherwise the type list picks the rows
// to join, and the schema and table names add conditions.
TEST(UlnCatalog, TablesChoosesItsRowsAndConditions)
{
    // Packs four names into a builder call. The inner lambda has to copy them, because it runs
    // later, inside build(), when the parameters of the outer one are gone.
    auto tables = [](ulnCatalogName c, ulnCatalogName s, ulnCatalogName t, ulnCatalogName types) {
        return [=](ulnCatalogText *x) { return ulnCatalogBuildTables(x, c, s, t, types); };
    };
    // The VARCHAR' in front ties the piece to the start of the literal, so the row for 'SYSTEM
    // TABLE' cannot be taken for this one. The lower-case "as" belongs to the joined rows; the
    // list of types asked for with "%" writes AS.
    const std::string sTable = "VARCHAR'TABLE' as";
    const std::string sView = "VARCHAR'VIEW' as";
    const std::string sSystemTable = "VARCHAR'SYSTEM TABLE' as";
    // The catalog is looked at first: "%" there gives the DUAL text even with a schema of X, and
    // "%x" does the same. A type list may be quoted or not and in either case, but a list with no
    // known type, such as FOO, selects the rows as if none had been named. Unquoted names are
    // upper-cased and quoted ones kept. The strings built inside the table live until the call
    // returns, so the pointers taken from them stay valid while the cases run.
    runTextCases({
        {"catalog %", tables(name("%"), name("X"), kNone, kNone), {"FROM DUAL"}, {"union", "SYS_USERS_"}},
        {"catalog %x", tables(name("%x"), kNone, kNone, kNone), {"FROM DUAL"}, {"union"}},
        {"schema %", tables(kNone, name("%"), kNone, kNone), {"FROM SYSTEM_.SYS_USERS_ ORDER BY 2"}, {"union"}},
        {"types %", tables(kNone, kNone, kNone, name("%")), {"VARCHAR'MATERIALIZED VIEW' AS TABLE_TYPE"}, {"union all"}},
        {"VIEW, TABLE", tables(kNone, kNone, kNone, name("VIEW, TABLE")), {sTable, sView, " union all "},
         {sSystemTable, "'QUEUE'", "like"}},
        {"quoted items", tables(kNone, kNone, kNone, name("'TABLE','VIEW'")), {sTable, sView}, {sSystemTable}},
        {"lower case", tables(kNone, kNone, kNone, name("view")), {sView}, {sTable}},
        {"unknown type", tables(kNone, kNone, kNone, name("FOO")), {sSystemTable, sTable, "'GLOBAL TEMPORARY'"}, {}},
        {"schema and table", tables(kNone, name("sys"), name("t1"), kNone),
         {" and a.USER_NAME like 'SYS'", " and b.TABLE_NAME like 'T1'", " and b.SYNONYM_NAME like 'T1'"}, {}},
        {"quoted name keeps its case", tables(kNone, kNone, name("\"Mixed\""), kNone),
         {" and b.TABLE_NAME like 'Mixed'"}, {}},
        {"three blanks", tables(kNone, kNone, name("   "), kNone), {" and b.TABLE_NAME like '   '"}, {}},
        {"length 131", tables(kNone, kNone, name(std::string(131, 'a').c_str(), 131), kNone),
         {"like '" + std::string(131, 'A') + "'"}, {}},
        {"-105 is not the coding here", tables(kNone, kNone, kNone, kNone), {" order by 4,1,2,3"}, {"like"}},
    });
    // All null: the eight rows in order, joined, then the order.
    Built sAll = build(tables(kNone, kNone, kNone, kNone));
    ASSERT_EQ(sAll.mRc, 0);
    EXPECT_EQ(count(sAll.mText, "select (SELECT DB_NAME"), 8u);
    // Eight selects need seven joins; an eighth would mean a dangling union at the start or the
    // end.
    EXPECT_EQ(count(sAll.mText, " union all "), 7u);
    EXPECT_LT(sAll.mText.find(sSystemTable), sAll.mText.find("'GLOBAL TEMPORARY'"));
    // The 17 is the length of " order by 4,1,2,3", so the order must close the text, after the
    // last of the joined rows and not inside one of them.
    EXPECT_EQ(sAll.mText.substr(sAll.mText.size() - 17), " order by 4,1,2,3");
}

// Three length rules are at work. Tables refuses a negative length other than SQL_NTS, so -105
// fails there. Statistics refuses -2 and -100 for a schema but takes -105. SpecialColumns decodes
// a length below -100 and then refuses the 32668 characters it stands for. In each case the error
// reports the length as the caller passed it, not the decoded one.
TEST(UlnCatalog, NameLengthsAreRefusedWithTheLengthPassed)
{
    // One more than the longest name Tables takes; the 131 characters that still pass are a case
    // of the test before.
    const std::string s132(132, 'a');
    const std::string s131(131, 'a');
    // One more than the 40 characters that TablePrivileges and SpecialColumns accept.
    const std::string s41(41, 'a');
    runErrorCases({
        {"Tables catalog 132",
         [&](ulnCatalogText *t) { return ulnCatalogBuildTables(t, name(s132.c_str(), 132), kNone, kNone, kNone); },
         ULN_EI_HY090_BUFFER_LENGTH, 132},
        {"Tables schema -1",
         [&](ulnCatalogText *t) { return ulnCatalogBuildTables(t, kNone, name("SYS", -1), kNone, kNone); },
         ULN_EI_HY090_BUFFER_LENGTH, -1},
        {"Tables schema -105",
         [&](ulnCatalogText *t) { return ulnCatalogBuildTables(t, kNone, name("SYS", -105), kNone, kNone); },
         ULN_EI_HY090_BUFFER_LENGTH, -105},
        {"Tables table -32768",
         [&](ulnCatalogText *t) { return ulnCatalogBuildTables(t, kNone, kNone, name("T", -32768), kNone); },
         ULN_EI_HY090_BUFFER_LENGTH, -32768},
        {"Columns column 131: passes the check, fails the condition",
         [&](ulnCatalogText *t) {
             // Two limits apply one after the other here. A schema fails at 132, whereas this
             // column of 131 gets past that check and is refused only when its condition is built.
             // The SQL_NTS case after it reports SQL_NTS and not the measured 131, because the
             // argument is what the caller gave.
             return ulnCatalogBuildColumns(t, kNone, kNone, kNone, name(s131.c_str(), 131));
         },
         ULN_EI_HY090_BUFFER_LENGTH, 131},
        {"Columns column 131 NTS",
         [&](ulnCatalogText *t) { return ulnCatalogBuildColumns(t, kNone, kNone, kNone, name(s131.c_str())); },
         ULN_EI_HY090_BUFFER_LENGTH, SQL_NTS},
        {"Columns schema 132",
         [&](ulnCatalogText *t) { return ulnCatalogBuildColumns(t, kNone, name(s132.c_str(), 132), kNone, kNone); },
         ULN_EI_HY090_BUFFER_LENGTH, 132},
        {"Columns all null", [&](ulnCatalogText *t) { return ulnCatalogBuildColumns(t, kNone, kNone, kNone, kNone); },
         ULN_EI_HY009_NULL_POINTER, 0},
        {"Statistics table null",
         [&](ulnCatalogText *t) { return ulnCatalogBuildStatistics(t, kNone, kNone, kNone, 0); },
         ULN_EI_HY009_NULL_POINTER, 0},
        {"Statistics schema -2",
         [&](ulnCatalogText *t) { return ulnCatalogBuildStatistics(t, kNone, name("S", -2), name("T"), 0); },
         ULN_EI_HY090_BUFFER_LENGTH, -2},
        {"Statistics schema -100",
         [&](ulnCatalogText *t) { return ulnCatalogBuildStatistics(t, kNone, name("S", -100), name("T"), 0); },
         ULN_EI_HY090_BUFFER_LENGTH, -100},
        {"PrimaryKeys table null",
         [&](ulnCatalogText *t) { return ulnCatalogBuildPrimaryKeys(t, kNone, name("S"), kNone); },
         ULN_EI_HY009_NULL_POINTER, 0},
        {"ForeignKeys both tables null",
         [&](ulnCatalogText *t) {
             // The two schemas do not make up for the tables: at least one table has to be given,
             // on either side.
             return ulnCatalogBuildForeignKeys(t, kNone, name("S"), kNone, kNone, name("S"), kNone);
         },
         ULN_EI_HY009_NULL_POINTER, 0},
        {"TablePrivileges table null",
         [&](ulnCatalogText *t) { return ulnCatalogBuildTablePrivileges(t, kNone, kNone, kNone); },
         ULN_EI_HY009_NULL_POINTER, 0},
        {"TablePrivileges table 41",
         [&](ulnCatalogText *t) { return ulnCatalogBuildTablePrivileges(t, kNone, kNone, name(s41.c_str(), 41)); },
         ULN_EI_HY090_BUFFER_LENGTH, 41},
        {"TablePrivileges schema -1",
         [&](ulnCatalogText *t) { return ulnCatalogBuildTablePrivileges(t, kNone, name("S", -1), name("T")); },
         ULN_EI_HY090_BUFFER_LENGTH, -1},
        {"SpecialColumns table -32768 (32668 characters)",
         [&](ulnCatalogText *t) { return ulnCatalogBuildSpecialColumns(t, 1, kNone, kNone, name("T", -32768)); },
         ULN_EI_HY090_BUFFER_LENGTH, -32768},
        {"SpecialColumns schema 41",
         [&](ulnCatalogText *t) {
             // The limit of 40 counts for the schema as it does for the table, and a valid table
             // does not hide the schema's error.
             return ulnCatalogBuildSpecialColumns(t, 1, kNone, name(s41.c_str(), 41), name("T"));
         },
         ULN_EI_HY090_BUFFER_LENGTH, 41},
    });
}

// Each builder adds a condition only for a name that was given, yet keeps the joins that tie its
// tables together. The pieces therefore often run across a condition and its neighbours, blanks
// included: they show where the condition sits, not merely that it exists. The ODBC 2 cases check
// the renamed columns.
TEST(UlnCatalog, ConditionsFollowTheArgumentsGiven)
{
    // The longest name the 40-character builders take; the quotes-free letter lets the result be
    // compared as a plain upper-cased copy.
    const std::string s40(40, 'q');
    // In the Statistics cases the last argument 0 adds IS_UNIQUE='T' and 1 leaves it out. A schema
    // length of -105 means 105 - 100 = 5 characters, so "ABCDEFG" is cut to 'ABCDE'; -1 means no
    // schema at all. Blank names differ by builder: for Columns a blank schema drops out, for
    // Statistics a blank table drops both the table condition and the order, while Tables in the
    // earlier test searches for the blanks.
    runTextCases({
        {"Columns: no schema still joins the owner",
         [](ulnCatalogText *t) { return ulnCatalogBuildColumns(t, kNone, kNone, name("T"), kNone); },
         {"and f.table_name LIKE 'T') f on", "and b.user_id=c.user_id and b.table_name LIKE 'T' order by"},
         {"c.user_name LIKE"}},
        {"Columns: a blank schema is no schema",
         [](ulnCatalogText *t) { return ulnCatalogBuildColumns(t, kNone, name("  "), kNone, name("c")); },
         {"a.IS_HIDDEN = 'F' and b.user_id=c.user_id and a.column_name LIKE 'C' "}, {"c.user_name LIKE"}},
        {"Columns: schema",
         [](ulnCatalogText *t) { return ulnCatalogBuildColumns(t, kNone, name(" sys "), kNone, name("c")); },
         {"and c.user_name LIKE 'SYS' and b.user_id=c.user_id "}, {"f.table_name LIKE"}},
        {"Columns: ODBC 2 names",
         [](ulnCatalogText *t) { return ulnCatalogBuildColumns(t, kNone, kNone, name("T"), kNone); },
         {"AS TABLE_QUALIFIER,", "as TABLE_OWNER,", "as PRECISION,", "as LENGTH,", "as SCALE,", "as RADIX,"},
         {"TABLE_CAT", "COLUMN_SIZE"}, 2},
        {"Statistics: unique, -1 schema adds nothing",
         [](ulnCatalogText *t) { return ulnCatalogBuildStatistics(t, kNone, name("S", -1), name("T"), 0); },
         {"b.INDEX_ID and b.IS_UNIQUE='T' and", " and d.table_name='T' ORDER BY 4,6,8", "> 40,",
          "as ORDINAL_POSITION,", "as ASC_OR_DESC,"},
         {"e.user_name LIKE"}},
        {"Statistics: all indexes, -105 takes five characters",
         [](ulnCatalogText *t) { return ulnCatalogBuildStatistics(t, kNone, name("ABCDEFG", -105), name("T"), 1); },
         {"  and e.user_name LIKE 'ABCDE' and d.table_name="}, {"IS_UNIQUE='T'"}},
        {"Statistics: a blank table lists every table",
         [](ulnCatalogText *t) { return ulnCatalogBuildStatistics(t, kNone, kNone, name("   "), 1); },
         {}, {"d.table_name=", "ORDER BY"}},
        {"Statistics: ODBC 2", [](ulnCatalogText *t) { return ulnCatalogBuildStatistics(t, kNone, kNone, name("T"), 1); },
         {"as SEQ_IN_INDEX,", "as COLLATION,", "AS TABLE_QUALIFIER,"}, {}, 2},
        {"PrimaryKeys: schema", [](ulnCatalogText *t) { return ulnCatalogBuildPrimaryKeys(t, kNone, name("s"), name("t")); },
         {" and e.user_name='S'  and d.table_name='T' order by 2,3,5"}, {}},
        {"PrimaryKeys: ODBC 2", [](ulnCatalogText *t) { return ulnCatalogBuildPrimaryKeys(t, kNone, kNone, name("t")); },
         {"AS TABLE_QUALIFIER,e.user_name   as TABLE_OWNER,"}, {"e.user_name='"}, 2},
        {"ProcedureColumns: conditions twice, column once",
         [](ulnCatalogText *t) {
             // The text is a UNION of two selects. The schema and procedure conditions must stand
             // in both halves, or one of them would list rows of other procedures. The column
             // condition belongs to the second half only, so the first piece has UNION right after
             // the procedure condition.
             return ulnCatalogBuildProcedureColumns(t, kNone, name("s"), name("p"), name("c"));
         },
         {" AND d.user_name  LIKE 'S' AND  b.proc_name LIKE 'P' UNION SELECT",
          " AND  b.proc_name LIKE 'P' AND a.para_name LIKE 'C' ORDER BY 2,3,18"},
         {}},
        {"ProcedureColumns: no names",
         [](ulnCatalogText *t) { return ulnCatalogBuildProcedureColumns(t, kNone, kNone, kNone, kNone); },
         {"b.return_data_type UNION SELECT", "b.user_id=d.user_id ORDER BY 2,3,18"}, {"LIKE"}},
        {"Procedures", [](ulnCatalogText *t) { return ulnCatalogBuildProcedures(t, kNone, kNone, name("p%")); },
         {" AND  a.proc_name LIKE 'P%' order by 2,3", "AS PROCEDURE_CAT,"}, {"d.user_name  LIKE"}},
        {"Procedures: ODBC 2", [](ulnCatalogText *t) { return ulnCatalogBuildProcedures(t, kNone, kNone, kNone); },
         {"AS PROCEDURE_QUALIFIER,", "as PROCEDURE_OWNER,"}, {}, 2},
        {"SpecialColumns: rowver, no schema",
         [](ulnCatalogText *t) { return ulnCatalogBuildSpecialColumns(t, SQL_ROWVER, kNone, kNone, name("t")); },
         {"WHERE  1 = 2 and", " AND d.table_name  LIKE 'T' and c.data_type=t.data_type ORDER BY 4"},
         {"e.user_name"}},
        {"SpecialColumns: no table still joins the type",
         [](ulnCatalogText *t) { return ulnCatalogBuildSpecialColumns(t, SQL_BEST_ROWID, kNone, name("s"), kNone); },
         {"WHERE  1 = 1 and", " AND e.user_name  LIKE 'S' and c.data_type=t.data_type ORDER BY 4"},
         {"d.table_name  LIKE"}},
        {"SpecialColumns: 40 characters",
         [&](ulnCatalogText *t) { return ulnCatalogBuildSpecialColumns(t, 1, kNone, kNone, name(s40.c_str(), 40)); },
         {"LIKE '" + std::string(40, 'Q') + "'"}, {}},
        {"ForeignKeys: primary-key side",
         [](ulnCatalogText *t) {
             // The conditions go to the side whose names were given: the pe and pd aliases get
             // them here, and the fe and fd side keeps only its joins. The order follows the
             // foreign-key columns, 5,6,7. As soon as a foreign-key table is passed, even an empty
             // one, it starts with the primary-key columns 1,2,3 instead.
             return ulnCatalogBuildForeignKeys(t, kNone, name("s"), name("p"), kNone, kNone, kNone);
         },
         {"WHERE pe.user_name='S' and pe.user_id = pd.user_id and pd.table_name='P' and pe.user_id=pa.user_id",
          "WHERE fe.user_id=fd.user_id and fe.user_id = fa.user_id", ") ORDER BY 5,6,7,12,9"},
         {"fd.table_name="}},
        {"ForeignKeys: an empty foreign-key table orders by it",
         [](ulnCatalogText *t) { return ulnCatalogBuildForeignKeys(t, kNone, kNone, kNone, kNone, kNone, name("")); },
         {"WHERE pe.user_id = pd.user_id and pe.user_id", ") ORDER BY 1,2,3,12,9"}, {"table_name='"}},
        {"ForeignKeys: ODBC 2",
         [](ulnCatalogText *t) { return ulnCatalogBuildForeignKeys(t, kNone, kNone, name("p"), kNone, kNone, kNone); },
         {"AS PKTABLE_QUALIFIER,", "as PKTABLE_OWNER,", "AS FKTABLE_QUALIFIER,", "as FKTABLE_OWNER,"}, {}, 2},
        {"TablePrivileges: asterisks, empty schema",
         [](ulnCatalogText *t) { return ulnCatalogBuildTablePrivileges(t, kNone, name(""), name("a*b*")); },
         {"( 'T', 'M' ) and t.table_name LIKE 'A%B%') U_T"}, {"u.user_name LIKE"}},
        {"TablePrivileges: empty table still conditions",
         [](ulnCatalogText *t) { return ulnCatalogBuildTablePrivileges(t, kNone, name("s*"), name("")); },
         {" and u.user_name LIKE 'S%' and t.table_name LIKE '') U_T"}, {}},
    });
}

// Every name slot doubles the quotes of its name, after normalising and cutting, so the
// literal cannot end early; backslashes pass as they are.
TEST(UlnCatalog, QuotesAreDoubledInEveryNameSlot)
{
    // One row per name slot: the name under test goes into that slot alone, and the others get a
    // plain name only where the builder insists on one, such as the table beside a Statistics
    // schema. A builder or a slot that is missing from this table is not covered by the test.
    const std::vector<std::pair<const char *, std::function<int32_t(ulnCatalogText *, ulnCatalogName)>>> sSlots = {
        {"Tables schema", [](ulnCatalogText *t, ulnCatalogName n) { return ulnCatalogBuildTables(t, kNone, n, kNone, kNone); }},
        {"Tables table", [](ulnCatalogText *t, ulnCatalogName n) { return ulnCatalogBuildTables(t, kNone, kNone, n, kNone); }},
        {"Columns schema", [](ulnCatalogText *t, ulnCatalogName n) { return ulnCatalogBuildColumns(t, kNone, n, kNone, kNone); }},
        {"Columns table", [](ulnCatalogText *t, ulnCatalogName n) { return ulnCatalogBuildColumns(t, kNone, kNone, n, kNone); }},
        {"Columns column", [](ulnCatalogText *t, ulnCatalogName n) { return ulnCatalogBuildColumns(t, kNone, kNone, kNone, n); }},
        {"Statistics schema", [](ulnCatalogText *t, ulnCatalogName n) { return ulnCatalogBuildStatistics(t, kNone, n, name("T"), 0); }},
        {"Statistics table", [](ulnCatalogText *t, ulnCatalogName n) { return ulnCatalogBuildStatistics(t, kNone, kNone, n, 0); }},
        {"PrimaryKeys schema", [](ulnCatalogText *t, ulnCatalogName n) { return ulnCatalogBuildPrimaryKeys(t, kNone, n, name("T")); }},
        {"PrimaryKeys table", [](ulnCatalogText *t, ulnCatalogName n) { return ulnCatalogBuildPrimaryKeys(t, kNone, kNone, n); }},
        {"ProcedureColumns schema", [](ulnCatalogText *t, ulnCatalogName n) { return ulnCatalogBuildProcedureColumns(t, kNone, n, kNone, kNone); }},
        {"ProcedureColumns procedure", [](ulnCatalogText *t, ulnCatalogName n) { return ulnCatalogBuildProcedureColumns(t, kNone, kNone, n, kNone); }},
        {"ProcedureColumns column", [](ulnCatalogText *t, ulnCatalogName n) { return ulnCatalogBuildProcedureColumns(t, kNone, kNone, kNone, n); }},
        {"Procedures schema", [](ulnCatalogText *t, ulnCatalogName n) { return ulnCatalogBuildProcedures(t, kNone, n, kNone); }},
        {"Procedures procedure", [](ulnCatalogText *t, ulnCatalogName n) { return ulnCatalogBuildProcedures(t, kNone, kNone, n); }},
        {"SpecialColumns schema", [](ulnCatalogText *t, ulnCatalogName n) { return ulnCatalogBuildSpecialColumns(t, 1, kNone, n, name("T")); }},
        {"SpecialColumns table", [](ulnCatalogText *t, ulnCatalogName n) { return ulnCatalogBuildSpecialColumns(t, 1, kNone, kNone, n); }},
        {"ForeignKeys pk schema", [](ulnCatalogText *t, ulnCatalogName n) { return ulnCatalogBuildForeignKeys(t, kNone, n, name("T"), kNone, kNone, kNone); }},
        {"ForeignKeys pk table", [](ulnCatalogText *t, ulnCatalogName n) { return ulnCatalogBuildForeignKeys(t, kNone, kNone, n, kNone, kNone, kNone); }},
        {"ForeignKeys fk schema", [](ulnCatalogText *t, ulnCatalogName n) { return ulnCatalogBuildForeignKeys(t, kNone, kNone, name("T"), kNone, n, kNone); }},
        {"ForeignKeys fk table", [](ulnCatalogText *t, ulnCatalogName n) { return ulnCatalogBuildForeignKeys(t, kNone, kNone, kNone, kNone, kNone, n); }},
        {"TablePrivileges schema", [](ulnCatalogText *t, ulnCatalogName n) { return ulnCatalogBuildTablePrivileges(t, kNone, n, name("*")); }},
        {"TablePrivileges table", [](ulnCatalogText *t, ulnCatalogName n) { return ulnCatalogBuildTablePrivileges(t, kNone, kNone, n); }},
    };
    struct Case {
        const char *mName;
        std::string mLiteral;  // as it must stand between the literal's quotes
    };
    // The first name is upper-cased and its four quotes become eight, so between the outer quotes
    // it remains one literal. A lone quote is not an enclosing pair: it is kept and doubled. The
    // backslash row shows that a backslash in front of the closing quote gets no treatment of its
    // own.
    const Case sCases[] = {
        {"x' OR '1'='1", "X'' OR ''1''=''1"},
        {"'", "''"},
        {"a\\", "A\\"},
        {"\"it's\"", "it''s"},  // quoted: the case is kept, the quote still doubled
    };
    // All 22 slots meet all four names, 88 builds in total; the trace names both the slot and the
    // name.
    for (const auto &[sSlot, sBuild] : sSlots) {
        for (const Case &sCase : sCases) {
            SCOPED_TRACE(std::string(sSlot) + ": " + sCase.mName);
            Built sBuilt = build([&](ulnCatalogText *t) { return sBuild(t, name(sCase.mName)); });
            ASSERT_EQ(sBuilt.mRc, 0) << std::hex << sBuilt.mError;
            // The outer quotes are part of the search, so the literal must begin and end exactly
            // where the doubled name does.
            EXPECT_NE(sBuilt.mText.find("'" + sCase.mLiteral + "'"), std::string::npos) << sBuilt.mText;
            // Outside the literals the text has as many quotes as the fixed texts: every
            // quote of the name is matched.
            EXPECT_EQ(count(sBuilt.mText, "'") % 2, 0u);
        }
    }
    // A name of 40 quotes (38 once its enclosing pair is dropped) fills a copy sized for
    // the doubled text.
    std::string sQuotes(40, '\'');
    Built       sBuilt = build([&](ulnCatalogText *t) {
        return ulnCatalogBuildTablePrivileges(t, kNone, name(sQuotes.c_str(), 40), name(sQuotes.c_str(), 40));
    });
    ASSERT_EQ(sBuilt.mRc, 0);
    // After the opening quote in the piece come 38 * 2 = 76 quotes of the name and one that closes
    // the literal, which makes 77. The " and" behind them shows that the text goes on correctly
    // after the schema.
    EXPECT_NE(sBuilt.mText.find("LIKE '" + std::string(77, '\'') + " and"), std::string::npos);
}

// The limit is found by first building the whole text in a large buffer and then repeating the
// build with sizes derived from its length. That way the test does not depend on the exact wording
// of the statement.
TEST(UlnCatalog, ATextThatOverflowsItsBufferFails)
{
    // 130 characters keep both names inside the length rule, so a failure below can only come from
    // the buffer.
    const std::string sSchema(130, 's');
    const std::string sTable(130, 't');
    auto              sBuild = [&](ulnCatalogText *t) {
        return ulnCatalogBuildPrimaryKeys(t, kNone, name(sSchema.c_str()), name(sTable.c_str()));
    };
    Built sWhole = build(sBuild);
    ASSERT_EQ(sWhole.mRc, 0);
    // Too small for the first text; for the last condition; one byte short of the whole.
    for (int32_t sSize : {64, (int32_t)sWhole.mText.size() - 100, (int32_t)sWhole.mText.size()}) {
        SCOPED_TRACE(sSize);
        Built sBuilt = build(sBuild, 3, sSize);
        EXPECT_EQ(sBuilt.mRc, -1);
        EXPECT_EQ(sBuilt.mError, ULN_EI_HY001_MEMORY);
        // What remains after an overflow is shorter than the buffer, so its terminator still lies
        // inside.
        EXPECT_LT(sBuilt.mText.size(), (size_t)sSize);
    }
    // The text and one byte for the terminator are enough; a builder that asked for more would
    // fail here.
    EXPECT_EQ(build(sBuild, 3, (int32_t)sWhole.mText.size() + 1).mRc, 0);

    // SQLTables repeats the names in each of its rows: names of quotes, doubled, overflow 8192.
    const std::string sQuotes(131, '\'');
    Built             sBuilt = build([&](ulnCatalogText *t) {
        return ulnCatalogBuildTables(t, kNone, name(sQuotes.c_str()), name(sQuotes.c_str()), kNone);
    });
    EXPECT_EQ(sBuilt.mRc, -1);
    EXPECT_EQ(sBuilt.mError, ULN_EI_HY001_MEMORY);
}

TEST(UlnCatalog, SharedNameRoutines)
{
    // The second argument is the longest length allowed, and that length itself still passes.
    // SQL_NTS passes unmeasured, and other negative values fail, including -105, which this
    // routine does not read as a coded length.
    EXPECT_EQ(ulnCheckStringLength(SQL_NTS, 5), 0);
    EXPECT_EQ(ulnCheckStringLength(-1, 5), -1);
    EXPECT_EQ(ulnCheckStringLength(-105, 5), -1);
    EXPECT_EQ(ulnCheckStringLength(5, 5), 0);
    EXPECT_EQ(ulnCheckStringLength(6, 5), -1);
    // A limit of 0 means no limit, not that only an empty name would pass.
    EXPECT_EQ(ulnCheckStringLength(60000, 0), 0);

    // The size handed to ulnMakeNullTermNameInSQL counts characters without the terminator, so the
    // array needs one byte more than the longest name: with a size of 3, "ABC" takes four bytes.
    char sTarget[ULN_CATALOG_SHORT_NAME_MAX + 1];
    // A null name takes the fallback text, which is copied as it stands and not upper-cased.
    EXPECT_EQ(ulnMakeNullTermNameInSQL(&mtclUTF8, sTarget, 40, nullptr, 0, "fb"), 0);
    EXPECT_STREQ(sTarget, "fb");
    // A length below -100 is a coded one: -104 stands for 104 - 100 = 4 characters.
    EXPECT_EQ(ulnMakeNullTermNameInSQL(&mtclUTF8, sTarget, 40, "abcdefg", -104, nullptr), 0);
    EXPECT_STREQ(sTarget, "ABCD");
    // A name longer than the size is cut and still reported as a success; callers that want an
    // error must check the length beforehand.
    EXPECT_EQ(ulnMakeNullTermNameInSQL(&mtclUTF8, sTarget, 3, "abcdefg", SQL_NTS, nullptr), 0);
    EXPECT_STREQ(sTarget, "ABC");
    // An enclosing pair of single quotes is dropped like double quotes are, and it preserves the
    // case.
    EXPECT_EQ(ulnMakeNullTermNameInSQL(&mtclUTF8, sTarget, 40, "'Ab'", SQL_NTS, nullptr), 0);
    EXPECT_STREQ(sTarget, "Ab");
    // Neither value is a usable length here: SQL_NULL_DATA is not SQL_NTS, and -100 lies just
    // outside the coded range, which begins at -101. They fail even though the text itself is
    // there.
    EXPECT_EQ(ulnMakeNullTermNameInSQL(&mtclUTF8, sTarget, 40, "x", SQL_NULL_DATA, nullptr), -1);
    EXPECT_EQ(ulnMakeNullTermNameInSQL(&mtclUTF8, sTarget, 40, "x", -100, nullptr), -1);
}

// The statement's row and the connection's cell, called as the frame calls them.
TEST(UlnCatalog, StateFunctionsMoveTheStatementAndTheConnection)
{
    struct Case {
        ulnStateFunc mFunction;
        int16_t      mFrom;
        int16_t      mReturn;
        int16_t      mTo;
    };
    // Success, with or without info, leads to S5 from each start tried. An error leads to S1: from
    // S1 that is no change, but a statement in S2, S3 or S4 loses its prepared state.
    const Case sCases[] = {
        {ulnSFID_08, ULN_S_S1, SQL_SUCCESS, ULN_S_S5},           {ulnSFID_08, ULN_S_S1, SQL_ERROR, ULN_S_S1},
        {ulnSFID_09, ULN_S_S2, SQL_SUCCESS_WITH_INFO, ULN_S_S5}, {ulnSFID_09, ULN_S_S3, SQL_ERROR, ULN_S_S1},
        {ulnSFID_10, ULN_S_S4, SQL_SUCCESS, ULN_S_S5},           {ulnSFID_10, ULN_S_S4, SQL_ERROR, ULN_S_S1},
    };
    for (const Case &sCase : sCases) {
        // New handles for every case, so no state is left over from the one before.
        zeph::test::DriverHandles sHandles;
        ulnFnContext              sContext;
        ulnInitFnContext(&sContext, ULN_FID_TABLES, sHandles.mStmt, ULN_OBJ_TYPE_STMT);
        ULN_OBJ_SET_STATE(sHandles.mStmt, sCase.mFrom);
        sContext.mWhere = ULN_STATE_ENTRY_POINT;
        EXPECT_EQ(sCase.mFunction(&sContext), 0);
        // The entry call must leave the state untouched; otherwise the exit would start from the
        // wrong one.
        EXPECT_EQ(ULN_OBJ_GET_STATE(sHandles.mStmt), sCase.mFrom);
        sContext.mWhere = ULN_STATE_EXIT_POINT;
        sContext.mSqlReturn = sCase.mReturn;
        EXPECT_EQ(sCase.mFunction(&sContext), 0);
        EXPECT_EQ(ULN_OBJ_GET_STATE(sHandles.mStmt), sCase.mTo);
    }

    // The connection's cell: only autocommit off opens a transaction, whatever the code.
    for (uint8_t sAutoCommit : {(uint8_t)0, (uint8_t)1, (uint8_t)255}) {
        for (int16_t sReturn : {(int16_t)SQL_SUCCESS, (int16_t)SQL_ERROR}) {
            SCOPED_TRACE(std::to_string(sAutoCommit) + " " + std::to_string(sReturn));
            zeph::test::DriverHandles sHandles;
            ulnFnContext              sContext;
            // The context is built on the connection this time, since it is the connection's state
            // that ulnSFID_65 moves.
            ulnInitFnContext(&sContext, ULN_FID_TABLES, sHandles.mDbc, ULN_OBJ_TYPE_DBC);
            sHandles.mDbc->mAutoCommit = sAutoCommit;
            ULN_OBJ_SET_STATE(sHandles.mDbc, ULN_S_C5);
            sContext.mWhere = ULN_STATE_EXIT_POINT;
            sContext.mSqlReturn = sReturn;
            EXPECT_EQ(ulnSFID_65(&sContext), 0);
            // With autocommit off the connection goes from C5 to C6 even when the call returned
            // SQL_ERROR.
            EXPECT_EQ(ULN_OBJ_GET_STATE(sHandles.mDbc), sAutoCommit == 0 ? ULN_S_C6 : ULN_S_C5);
        }
    }
}

}  // namespace
