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
    };
    for (const Case &sCase : sCases) {
        EXPECT_EQ(zeph::test::sql::sqlDialectText(sCase.mText), sCase.mExpected) << sCase.mText;
    }
}

}  // namespace
