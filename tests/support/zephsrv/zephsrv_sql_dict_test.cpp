// The SQL mode's dialect: typed literals and postfix casts rewritten before SQLite reads
// the text, and nothing else of the text touched (quotes, comments, words that merely
// contain the type names).
#include <gtest/gtest.h>

#include "support/zephsrv/zephsrv_sql_session.h"

namespace {

TEST(ZephSqlDialect, TypedLiteralsBecomeSqlitesOwn)
{
    struct Case {
        const char *mText;
        const char *mExpected;
    };
    const Case sCases[] = {
        {"SELECT VARCHAR'TABLE' AS T", "SELECT 'TABLE' AS T"},
        {"SELECT varchar'it''s'", "SELECT 'it''s'"},
        {"SELECT INTEGER'' AS C, INTEGER'12'", "SELECT CAST(NULL AS INTEGER) AS C, CAST('12' AS INTEGER)"},
        {"SELECT VARCHAR 'spaced'", "SELECT VARCHAR 'spaced'"},  // a type then a literal: left alone
        {"CREATE TABLE t (a VARCHAR(10), b INTEGER)", "CREATE TABLE t (a VARCHAR(10), b INTEGER)"},
        {"SELECT 'VARCHAR''x''' FROM DUAL -- INTEGER''", "SELECT 'VARCHAR''x''' FROM DUAL -- INTEGER''"},
        {"SELECT MYVARCHAR'x', INTEGER", "SELECT MYVARCHAR'x', INTEGER"},
        // The postfix cast, whatever its operand; two colons elsewhere are left alone.
        {"SELECT ?::int", "SELECT CAST(? AS int)"},
        {"SELECT :a::text, 'x:y'::int, t.c::real FROM t",
         "SELECT CAST(:a AS text), CAST('x:y' AS int), CAST(t.c AS real) FROM t"},
        {"SELECT f(a, (b))::int, (1 + ?)::int, 1.5::text",
         "SELECT CAST(f(a, (b)) AS int), CAST((1 + ?) AS int), CAST(1.5 AS text)"},
        {"SELECT ((?::int))", "SELECT ((CAST(? AS int)))"},
        {"SELECT INTEGER'7'::text", "SELECT CAST(CAST('7' AS INTEGER) AS text)"},
        {"SELECT '::int', [a::b], \"c::d\" -- x::y", "SELECT '::int', [a::b], \"c::d\" -- x::y"},
        {"SELECT ::int, a::, a:: int, a ::int, a::(b)", "SELECT ::int, a::, a:: int, a ::int, a::(b)"},
        // A type's length, or its precision and scale, belong to the cast, spaces and all.
        {"SELECT 'abc'::varchar(5), '1.25'::numeric(10,2), ?::varchar(5)",
         "SELECT CAST('abc' AS varchar(5)), CAST('1.25' AS numeric(10,2)), CAST(? AS varchar(5))"},
        {"SELECT a::numeric ( 10 , - 2 ), b::char (3)x, c::float(+5)",
         "SELECT CAST(a AS numeric ( 10 , - 2 )), CAST(b AS char (3))x, CAST(c AS float(+5))"},
        {"SELECT length(?::varchar(5)) + ('1.5'::numeric(4,1))::int::text(3), :n::varchar(2)||'x'",
         "SELECT length(CAST(? AS varchar(5))) + CAST(CAST((CAST('1.5' AS numeric(4,1))) AS int) AS text(3)), "
         "CAST(:n AS varchar(2))||'x'"},
        // Anything else in the parentheses is no length: the cast ends at the type's name.
        {"SELECT a::int(b), a::int(1, 2, 3), a::varchar(), a::int(1,), a::int(-), a::int(1 -- 2)\n)",
         "SELECT CAST(a AS int)(b), CAST(a AS int)(1, 2, 3), CAST(a AS varchar)(), CAST(a AS int)(1,), "
         "CAST(a AS int)(-), CAST(a AS int)(1 -- 2)\n)"},
        {"SELECT 'x::varchar(5)', \"y::numeric(1,0)\" /* z::char(2) */ FROM t -- w::varchar(1)",
         "SELECT 'x::varchar(5)', \"y::numeric(1,0)\" /* z::char(2) */ FROM t -- w::varchar(1)"},
    };
    for (const Case &sCase : sCases) {
        EXPECT_EQ(zeph::test::sql::sqlDialectText(sCase.mText), sCase.mExpected) << sCase.mText;
    }
}

}  // namespace
