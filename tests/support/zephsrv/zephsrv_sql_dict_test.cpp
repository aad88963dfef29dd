// The SQL mode's dialect: typed literals rewritten before SQLite reads the text, and
// nothing else of the text touched (quotes, comments, words that merely contain the
// type names).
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
    };
    for (const Case &sCase : sCases) {
        EXPECT_EQ(zeph::test::sql::sqlDialectText(sCase.mText), sCase.mExpected) << sCase.mText;
    }
}

}  // namespace
