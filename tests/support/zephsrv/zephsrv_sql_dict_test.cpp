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
        // The operand is the whole marker, in every form SQLite reads, or a name with a
        // dollar inside.
        {"SELECT $1::numeric(10,2), @a::int, ?2::text, #b::real, $x::int, :c::varchar(3)",
         "SELECT CAST($1 AS numeric(10,2)), CAST(@a AS int), CAST(?2 AS text), CAST(#b AS real), CAST($x AS int), "
         "CAST(:c AS varchar(3))"},
        {"SELECT V$DATABASE.DB_NAME::varchar(10), (@a)::int FROM V$DATABASE",
         "SELECT CAST(V$DATABASE.DB_NAME AS varchar(10)), CAST((@a) AS int) FROM V$DATABASE"},
        // A type's name of several words is the cast's, in any case, its length after it;
        // words that spell no such name are left outside.
        {"SELECT a::double precision, b::character varying, c::char varying(5), d::Character\n  Varying (3) x",
         "SELECT CAST(a AS double precision), CAST(b AS character varying), CAST(c AS char varying(5)), "
         "CAST(d AS Character\n  Varying (3)) x"},
        {"SELECT a::national character varying(2), b::timestamp with time zone, c::national char z",
         "SELECT CAST(a AS national character varying(2)), CAST(b AS timestamp with time zone), "
         "CAST(c AS national char) z"},
        {"SELECT a::double x, b::double precisionx, c::char varyingx, d::double /* p */ precision, e::time with",
         "SELECT CAST(a AS double) x, CAST(b AS double) precisionx, CAST(c AS char) varyingx, "
         "CAST(d AS double) /* p */ precision, CAST(e AS time) with"},
        // Array dimensions belong to the type, so the cast runs or is refused as its CAST
        // form is; brackets around a name are the name.
        {"SELECT '{1,2}'::varchar(5)[], a::int[], b::int [3][], c::int [x], d::int[",
         "SELECT CAST('{1,2}' AS varchar(5)[]), CAST(a AS int[]), CAST(b AS int [3][]), CAST(c AS int) [x], "
         "CAST(d AS int)["},
    };
    for (const Case &sCase : sCases) {
        EXPECT_EQ(zeph::test::sql::sqlDialectText(sCase.mText), sCase.mExpected) << sCase.mText;
    }
}

}  // namespace
