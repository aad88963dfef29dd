// SQL text scanners and keyset texts, each over a heap copy of exactly the text's length
// so that a read past the end shows under ASan.
#include "ul/uln/ulnPrepText.h"

#include "ul/uln/ulnAnalyzeStmt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The signature the index scanners share: call context, text, length and the index to start at.
// What a miss gives differs between them: ulnPrepIndexOfSelect gives -1, while
// ulnPrepIndexOfNonWhitespaceAndComment gives the text's length, so each table of expected values
// follows its own scanner's rule.
typedef int32_t (*Scanner)(ulnFnContext *, const char *, int32_t, int32_t);

// Passes a null call context, so only scanners that work without one can be run through here.
// aStart goes through unchecked, because some cases start at or past the end on purpose, such as 5
// for "abc".
int32_t Scan(Scanner aScanner, const std::string &aText, int32_t aStart = 0)
{
    // The copy carries no NUL, which leaves the length as the only bound a scanner has. For the
    // empty text the size is 0 and data() may be null, so a scanner has to look at the length
    // before it reads.
    std::vector<char> sText(aText.begin(), aText.end());
    return aScanner(nullptr, sText.data(), (int32_t)sText.size(), aStart);
}

// The index is that of the word's first letter, and the word counts only with a character after it
// inside the length: "SELECT " gives 0 and "select" gives -1. What that character is does not
// matter, so "selected x" gives 0 too. Comments, quoted names, parenthesised groups and a lone '-'
// or '/' are stepped over: in the first case the comments and blanks fill indexes 0 to 18, which
// puts the word at 19. A vertical tab is not stepped over and ends the look with -1.
TEST(ulnPrepText, SelectScanner)
{
    const struct {
        const char *mText;
        int32_t     mIndex;
    } sCases[] = {
        {"  /* c */ -- line\n select 1 from t", 19},
        {"select", -1},
        {"SELECT ", 0},
        {"selected x", 0},
        {"(select 1) union select 2", -1},
        {"\"quoted\" select 1 ", 9},
        {"- / select 1", 4},
        {"\vselect 1", -1},
        {"insert into t values (1)", -1},
        {"", -1},
        {"/*", -1},
        {"--", -1},
        {"'", -1},
    };
    for (const auto &sCase : sCases) {
        EXPECT_EQ(Scan(ulnPrepIndexOfSelect, sCase.mText), sCase.mIndex) << sCase.mText;
    }
    // One buffer serves both calls: with length 7 the blank after the word is in view, with length
    // 6 it is still in memory but out of bounds, and the answer turns to false.
    std::vector<char> sText = {'s', 'e', 'l', 'e', 'c', 't', ' '};
    EXPECT_TRUE(ulnPrepIsSelect(nullptr, sText.data(), (int32_t)sText.size()));
    EXPECT_FALSE(ulnPrepIsSelect(nullptr, sText.data(), 6));
}

// A text's first word says whether it returns rows only for SELECT and says it returns
// none only for a whole INSERT, UPDATE or DELETE without RETURNING outside its quotes and
// comments, in a text every server reads alike; anything else leaves it to the server.
TEST(ulnPrepText, TheTextTellsTheResultsOnlyWhereItIsCertain)
{
    // Where readings differ, one that puts RETURNING outside quotes and comments is enough for
    // UNKNOWN. In 'x\'', ?) RETURNING a --' the doubled quote keeps the literal open to the last
    // quote, but if the backslash escapes the first of the two, the literal ends at the second and
    // RETURNING stands outside. The doubt matters only when the word occurs at all: the text with
    // :a and 'C:\dir' has the same doubtful marks, no RETURNING, and stays NONE.
    const struct {
        const char        *mText;
        // UNKNOWN is the fallback: a word that only begins like a row change, such as INSERTED,
        // and a bare DELETE with nothing after it both get it.
        ulnPrepTextResults mResults;
    } sCases[] = {
        {"select a from t", ULN_PREP_RESULTS_ROWS},
        {"  /* c */ -- line\n SELECT 1 ", ULN_PREP_RESULTS_ROWS},
        {"insert into t values (?)", ULN_PREP_RESULTS_NONE},
        {"-- x\n\tUpdate t set a = ?", ULN_PREP_RESULTS_NONE},
        {"DELETE FROM t", ULN_PREP_RESULTS_NONE},
        {"delete\nfrom t", ULN_PREP_RESULTS_NONE},
        {"INSERTED x", ULN_PREP_RESULTS_UNKNOWN},
        {"update_t()", ULN_PREP_RESULTS_UNKNOWN},
        {"DELETE", ULN_PREP_RESULTS_UNKNOWN},
        {"with w as (select 1) select * from w", ULN_PREP_RESULTS_UNKNOWN},
        {"(select 1) union select 2", ULN_PREP_RESULTS_UNKNOWN},
        {"{call p(?)}", ULN_PREP_RESULTS_UNKNOWN},
        {"values (?)", ULN_PREP_RESULTS_UNKNOWN},
        {"replace into t values (?)", ULN_PREP_RESULTS_UNKNOWN},
        {"", ULN_PREP_RESULTS_UNKNOWN},
        {"/* insert", ULN_PREP_RESULTS_UNKNOWN},
        // A row change that returns the rows it changed, and the word where it is none.
        {"INSERT INTO t (a) VALUES (?) RETURNING a", ULN_PREP_RESULTS_UNKNOWN},
        {"insert into t (a) values (?) returning a", ULN_PREP_RESULTS_UNKNOWN},
        {"UPDATE t SET a = ?\nRETURNING\ta", ULN_PREP_RESULTS_UNKNOWN},
        {"delete from t where a = ?\r\n  returning *", ULN_PREP_RESULTS_UNKNOWN},
        {"DELETE FROM t WHERE a = ? RETURNING", ULN_PREP_RESULTS_UNKNOWN},
        {"INSERT INTO t (a) VALUES ((?))returning(a)", ULN_PREP_RESULTS_UNKNOWN},
        {"/* returning */ INSERT INTO t (a) VALUES (?) -- x\nRETURNING a", ULN_PREP_RESULTS_UNKNOWN},
        {"INSERT INTO t (a) VALUES (?) /* x */ RETURNING a -- y", ULN_PREP_RESULTS_UNKNOWN},
        {"INSERT INTO t (a) VALUES (?) [returning]", ULN_PREP_RESULTS_UNKNOWN},
        {"INSERT INTO t (a) VALUES ('RETURNING a')", ULN_PREP_RESULTS_NONE},
        {"INSERT INTO t (a) VALUES ('it''s returning a')", ULN_PREP_RESULTS_NONE},
        {"INSERT INTO t (\"returning\") VALUES (?)", ULN_PREP_RESULTS_NONE},
        {"UPDATE t SET a = ? -- RETURNING a", ULN_PREP_RESULTS_NONE},
        {"UPDATE t SET a = ? /* RETURNING a */ WHERE b = 1", ULN_PREP_RESULTS_NONE},
        {"/* RETURNING a */ DELETE FROM t -- returning", ULN_PREP_RESULTS_NONE},
        {"UPDATE t SET returning_x = ?, x_returning = ?", ULN_PREP_RESULTS_NONE},
        {"DELETE FROM returnings WHERE returning1 = ?", ULN_PREP_RESULTS_NONE},
        // Quotes, comments or markers a server may read otherwise: RETURNING anywhere may
        // stand outside them.
        {"INSERT INTO t (a) VALUES ('x\\'', ?) RETURNING a --'", ULN_PREP_RESULTS_UNKNOWN},
        {"INSERT INTO t (a) VALUES ($$it's$$) RETURNING a -- '", ULN_PREP_RESULTS_UNKNOWN},
        {"DELETE FROM t WHERE a = :a /* returning */", ULN_PREP_RESULTS_UNKNOWN},
        {"INSERT INTO t (a, b) VALUES (:a, 'C:\\dir')", ULN_PREP_RESULTS_NONE},
        // A comment before the first word that a server may end elsewhere, or read as
        // plain text, leaves the first word to the server.
        {"-- c\rINSERT INTO t (a) VALUES (1)\nSELECT ?, ?", ULN_PREP_RESULTS_UNKNOWN},
        {"-- c\rSELECT 1\nINSERT INTO t (a) VALUES (?)", ULN_PREP_RESULTS_UNKNOWN},
        {"// c\nINSERT INTO t (a) VALUES (?)", ULN_PREP_RESULTS_UNKNOWN},
        {"/* a /* b */ SELECT 1 */ INSERT INTO t (a) VALUES (?)", ULN_PREP_RESULTS_UNKNOWN},
        {"-- c\r\nINSERT INTO t (a) VALUES (?)", ULN_PREP_RESULTS_NONE},
        {"-- c\r\r\nINSERT INTO t (a) VALUES (?)", ULN_PREP_RESULTS_NONE},
        {"-- c\r\n\r\nselect 1", ULN_PREP_RESULTS_ROWS},
        {"select 1 -- c\r2\n", ULN_PREP_RESULTS_ROWS},
        {"UPDATE t SET a = ? WHERE 1//**/1 RETURNING a", ULN_PREP_RESULTS_UNKNOWN},
        {"DELETE FROM t WHERE a = ? -- x\rRETURNING a\n", ULN_PREP_RESULTS_UNKNOWN},
    };
    for (const auto &sCase : sCases) {
        // The copy leaves the literal's NUL behind, so the look for RETURNING, which has to go
        // through the whole of a row change, is bounded by the length alone.
        std::vector<char> sText(sCase.mText, sCase.mText + strlen(sCase.mText));
        EXPECT_EQ(ulnPrepResultsOfText(nullptr, sText.data(), (int32_t)sText.size()), sCase.mResults) << sCase.mText;
    }
}

// What a transaction text does, read from its first words past comments; the savepoint it
// names keyed alike however its letters are cased, a quoted name without its quotes. A
// text whose transaction statements the driver cannot read for certain is told apart: a
// commit it may hold first, for that is what may not run while rows wait.
TEST(ulnPrepText, TransactionTextsAndTheSavepointsTheyName)
{
    // Expected keys come from the same key function, fed the name as it should be after unquoting.
    // The upper case here against "s1" in the texts is what checks that letter case is folded.
    const uint64_t sS1 = ulnPrepSavepointKey("S1", 2);
    // Three characters, A, a quote and B: the doubled quote in "a""b" stands for one. The
    // bracketed [a"b] holds that quote undoubled and must give the same key.
    const uint64_t sQuoted = ulnPrepSavepointKey("A\"B", 3);
    // The plain kinds COMMIT, ROLLBACK, ROLLBACK_TO, SAVEPOINT and RELEASE are expected only for a
    // text read whole as one statement. Anything doubtful falls to MAY_COMMIT, MAY_ROLLBACK or
    // UNREAD, in that order of weight: "SAVEPOINT s1; END" is MAY_COMMIT although a savepoint
    // comes first.
    const struct {
        const char     *mText;
        ulnPrepTextTran mTran;
        // 0 stands for no name. It goes with the doubtful kinds even where a name can be seen, as
        // in "ROLLBACK TO s1; INSERT INTO t VALUES (1)", so a caller cannot act on a savepoint the
        // text may not reach.
        uint64_t        mName;
    } kCases[] = {
        {"COMMIT", ULN_PREP_TRAN_COMMIT, 0},
        {"  commit transaction", ULN_PREP_TRAN_COMMIT, 0},
        {"COMMIT WORK;", ULN_PREP_TRAN_COMMIT, 0},
        {"/* c */ -- d\nEND", ULN_PREP_TRAN_COMMIT, 0},
        {"ROLLBACK", ULN_PREP_TRAN_ROLLBACK, 0},
        {"rollback work", ULN_PREP_TRAN_ROLLBACK, 0},
        {"ROLLBACK TO s1", ULN_PREP_TRAN_ROLLBACK_TO, sS1},
        {"rollback transaction to savepoint S1", ULN_PREP_TRAN_ROLLBACK_TO, sS1},
        {"ROLLBACK TO /* which */ s1 -- the first", ULN_PREP_TRAN_ROLLBACK_TO, sS1},
        {"SAVEPOINT s1", ULN_PREP_TRAN_SAVEPOINT, sS1},
        {"savepoint \"s1\"", ULN_PREP_TRAN_SAVEPOINT, sS1},
        {"SAVEPOINT \"a\"\"b\"", ULN_PREP_TRAN_SAVEPOINT, sQuoted},
        // Every quoting a server reads a savepoint's name in, keyed as the plain word.
        {"SAVEPOINT 's1'", ULN_PREP_TRAN_SAVEPOINT, sS1},
        {"SAVEPOINT [s1]", ULN_PREP_TRAN_SAVEPOINT, sS1},
        {"SAVEPOINT `s1`", ULN_PREP_TRAN_SAVEPOINT, sS1},
        {"ROLLBACK TO 's1' ; ", ULN_PREP_TRAN_ROLLBACK_TO, sS1},
        {"SAVEPOINT 'a''b'", ULN_PREP_TRAN_SAVEPOINT, ulnPrepSavepointKey("A'B", 3)},
        {"SAVEPOINT `a``b`", ULN_PREP_TRAN_SAVEPOINT, ulnPrepSavepointKey("A`B", 3)},
        {"SAVEPOINT [a\"b]", ULN_PREP_TRAN_SAVEPOINT, sQuoted},
        {"RELEASE s1", ULN_PREP_TRAN_RELEASE, sS1},
        {"release savepoint s1", ULN_PREP_TRAN_RELEASE, sS1},
        // A name not read for certain, or words after it the look does not know: what the
        // server makes of it is unknown.
        {"SAVEPOINT", ULN_PREP_TRAN_UNREAD, 0},
        {"ROLLBACK TO", ULN_PREP_TRAN_MAY_ROLLBACK, 0},
        {"SAVEPOINT \"s1", ULN_PREP_TRAN_UNREAD, 0},
        {"SAVEPOINT \"\"", ULN_PREP_TRAN_UNREAD, 0},
        {"SAVEPOINT [s1", ULN_PREP_TRAN_UNREAD, 0},
        {"SAVEPOINT \"s\xc3\xa9\"", ULN_PREP_TRAN_UNREAD, 0},
        {"SAVEPOINT s1 s2", ULN_PREP_TRAN_UNREAD, 0},
        {"ROLLBACK TRANSACTION foo TO s1", ULN_PREP_TRAN_MAY_ROLLBACK, 0},
        {"ROLLBACK TRANSACTION foo", ULN_PREP_TRAN_MAY_ROLLBACK, 0},
        {"COMMIT TRANSACTION foo", ULN_PREP_TRAN_MAY_COMMIT, 0},
        // Several statements: one of them may be a transaction statement.
        {"ROLLBACK TO s1; INSERT INTO t VALUES (1)", ULN_PREP_TRAN_MAY_ROLLBACK, 0},
        {"INSERT INTO t VALUES (1); SAVEPOINT s1", ULN_PREP_TRAN_UNREAD, 0},
        {"INSERT INTO t VALUES (1); COMMIT", ULN_PREP_TRAN_MAY_COMMIT, 0},
        {"SAVEPOINT s1; END", ULN_PREP_TRAN_MAY_COMMIT, 0},
        {"SELECT 1; INSERT INTO t VALUES (1)", ULN_PREP_TRAN_NONE, 0},
        {"SELECT ';'; SELECT 'COMMIT'", ULN_PREP_TRAN_NONE, 0},
        // Other statements, and words that only begin like these.
        {"COMMITTED", ULN_PREP_TRAN_NONE, 0},
        {"INSERT INTO t VALUES (1) -- COMMIT", ULN_PREP_TRAN_NONE, 0},
        {"SELECT 'ROLLBACK'", ULN_PREP_TRAN_NONE, 0},
        {"ENDING", ULN_PREP_TRAN_NONE, 0},
        // A comment a server may end elsewhere: the words may be others, the server decides.
        {"-- c\rROLLBACK\n", ULN_PREP_TRAN_MAY_ROLLBACK, 0},
        {"// c\nCOMMIT", ULN_PREP_TRAN_MAY_COMMIT, 0},
        {"/* step 3 /* of 3 */ COMMIT", ULN_PREP_TRAN_MAY_COMMIT, 0},
        {"/* step 3 /* of 3 */ ROLLBACK */ COMMIT", ULN_PREP_TRAN_MAY_COMMIT, 0},
        {"-- c\rINSERT INTO t VALUES (1)\n", ULN_PREP_TRAN_NONE, 0},
        {"", ULN_PREP_TRAN_NONE, 0},
    };
    // The table uses 0 for "no name", so a key of 0 for S1 would make a name that was read look
    // like one that was not.
    EXPECT_NE(sS1, 0u);
    EXPECT_EQ(ulnPrepSavepointKey("s1", 2), sS1);
    // Without this a key function that gave one value for every name would pass the table.
    EXPECT_NE(ulnPrepSavepointKey("s2", 2), sS1);
    for (const auto &sCase : kCases) {
        // Starts at a value no case expects, so a text without a name passes only if the function
        // itself stores 0.
        uint64_t sName = 99;
        EXPECT_EQ(ulnPrepTranOfText(sCase.mText, (int32_t)strlen(sCase.mText), &sName), sCase.mTran) << sCase.mText;
        EXPECT_EQ(sName, sCase.mName) << sCase.mText;
    }
    // The length bounds the look: a text cut before its name names none.
    uint64_t sName = 0;
    // "SAVEPOINT " is ten characters, so the name begins at the first index outside the bound
    // although it is there in memory. The result is the one a bare SAVEPOINT gets.
    EXPECT_EQ(ulnPrepTranOfText("SAVEPOINT s1", 10, &sName), ULN_PREP_TRAN_UNREAD);
    EXPECT_EQ(sName, 0u);
    // Whether the text holds one statement comes out of the same look.
    for (const auto &sCase : {std::pair<const char *, bool>{"SELECT 1;", true}, {"COMMIT ; -- done", true},
                              {"SELECT 1; INSERT INTO t VALUES (1)", false}, {"ROLLBACK TO s1; SELECT 1", false},
                              {"/* a /* b */ SELECT 1; SELECT 2", false}}) {
        // Starts as the opposite of the expected answer, so a call that left the flag alone would
        // fail. An ending ';' with only blanks or a comment behind it does not make a second
        // statement. In the last case a reading with nested comments sees nothing but an open
        // comment, yet the other reading sees two statements, and that one decides.
        bool sSingle = !sCase.second;
        (void)ulnPrepTranOfText(sCase.first, (int32_t)strlen(sCase.first), &sName, &sSingle);
        EXPECT_EQ(sSingle, sCase.second) << sCase.first;
    }
}

// What a text is to the transaction: a transaction word counts only where some reading of
// the text's quotes and comments puts it at a statement's start; literals, comments,
// markers and a CASE's END hold none. Each case names the reading that decides it.
TEST(ulnPrepText, ATransactionWordCountsOnlyWhereAStatementMayBeginWithIt)
{
    // The driver does not settle on one reading of backslashes, dollar quotes, '#' or nested
    // comments: the heaviest finding among the readings wins. In SELECT 'x\'; COMMIT; --' a
    // backslash that escapes keeps the literal open to the last quote and hides the commit, while
    // a plain backslash closes it before the first ';' and leaves COMMIT at a statement's start,
    // hence MAY_COMMIT.
    const struct {
        const char     *mText;
        ulnPrepTextTran mTran;
        // False as soon as one reading finds a second statement, so it can be false where another
        // reading sees one: SELECT $$ ; END $$ is a single statement with dollar quotes and two
        // without.
        bool            mSingle;
        // Printed with a failing case, since the text alone does not show which reading was meant
        // to decide.
        const char     *mWhy;
    } kCases[] = {
        {"SELECT CASE WHEN 1 = 1 THEN 7 END; SELECT 8", ULN_PREP_TRAN_NONE, false, "END closes the CASE"},
        {"UPDATE ot SET note = 'end' WHERE x = :k;", ULN_PREP_TRAN_NONE, true, "a named marker bounds nothing"},
        {"UPDATE ot SET note = 'end' WHERE x = ?1;", ULN_PREP_TRAN_NONE, true, "a numbered marker"},
        {"UPDATE ot SET note = 'end' WHERE x = @k;", ULN_PREP_TRAN_NONE, true, "a marker after '@'"},
        {"UPDATE ot SET note = 'end' WHERE x = $k;", ULN_PREP_TRAN_NONE, true, "a marker after '$'"},
        {"SELECT CASE WHEN x > :k THEN 'big' END FROM ot;", ULN_PREP_TRAN_NONE, true, "END closes the CASE"},
        {"INSERT INTO ot (x, note) VALUES (7, 'C:\\logs\\commit.txt');", ULN_PREP_TRAN_NONE, true,
         "backslash escapes or not, the literal ends at the same quote"},
        {"SELECT k FROM ot WHERE note LIKE '%end%' ESCAPE '\\';", ULN_PREP_TRAN_NONE, true,
         "with backslash escapes the last literal runs to the end"},
        {"SELECT k FROM ot WHERE k = :k AND note IS NOT 'rollback';", ULN_PREP_TRAN_NONE, true, "a literal"},
        {"SELECT k FROM ot WHERE note IN ('savepoint a', 'release a');", ULN_PREP_TRAN_NONE, true, "literals"},
        {"SELECT 1 -- ; ROLLBACK\n", ULN_PREP_TRAN_NONE, true, "a line comment"},
        // Controls: a commit may begin a statement.
        {"COMMIT", ULN_PREP_TRAN_COMMIT, true, "the text's one statement"},
        {"INSERT INTO ot VALUES (7); COMMIT", ULN_PREP_TRAN_MAY_COMMIT, false, "after the ';'"},
        {"/* a /* b */ COMMIT", ULN_PREP_TRAN_MAY_COMMIT, true, "comments that do not nest"},
        {"SELECT 'x\\'; COMMIT; --'", ULN_PREP_TRAN_MAY_COMMIT, false, "without backslash escapes"},
        {"SELECT $$ ; END $$", ULN_PREP_TRAN_MAY_COMMIT, false, "without dollar quotes"},
        {"# step 3\nCOMMIT", ULN_PREP_TRAN_MAY_COMMIT, true, "'#' opens a line comment"},
        {"COMMIT junk", ULN_PREP_TRAN_MAY_COMMIT, true, "a commit with words the look does not know"},
        {"SELECT 1; ROLLBACK; COMMIT", ULN_PREP_TRAN_MAY_COMMIT, false, "a commit among them"},
        // A rollback may begin a statement.
        {"/* r */ ROLLBACK", ULN_PREP_TRAN_ROLLBACK, true, "the text's one statement"},
        {"ROLLBACK TRANSACTION foo", ULN_PREP_TRAN_MAY_ROLLBACK, true, "a transaction's name"},
        {"SELECT 1; rollback", ULN_PREP_TRAN_MAY_ROLLBACK, false, "after the ';'"},
        {"SELECT 'x\\'; ROLLBACK --'", ULN_PREP_TRAN_MAY_ROLLBACK, false, "without backslash escapes"},
        {"SELECT 1; SAVEPOINT a", ULN_PREP_TRAN_UNREAD, false, "a savepoint after the ';'"},
        // A UTF-8 byte order mark is white space where a token may begin, as the server reads it.
        {ULN_ANALYZE_STMT_BOM "COMMIT", ULN_PREP_TRAN_COMMIT, true, "a byte order mark before the statement"},
        {"/* x */" ULN_ANALYZE_STMT_BOM "COMMIT", ULN_PREP_TRAN_COMMIT, true, "a byte order mark after a comment"},
        {ULN_ANALYZE_STMT_BOM ULN_ANALYZE_STMT_BOM "ROLLBACK", ULN_PREP_TRAN_ROLLBACK, true, "two byte order marks"},
        {ULN_ANALYZE_STMT_BOM "rollback " ULN_ANALYZE_STMT_BOM "work", ULN_PREP_TRAN_ROLLBACK, true,
         "a byte order mark between the words"},
        {"SELECT 1;" ULN_ANALYZE_STMT_BOM "COMMIT", ULN_PREP_TRAN_MAY_COMMIT, false, "a byte order mark after a ';'"},
        {"COMMIT" ULN_ANALYZE_STMT_BOM, ULN_PREP_TRAN_MAY_COMMIT, true,
         "right after the word the mark is part of it: the server decides"},
        {ULN_ANALYZE_STMT_BOM "SELECT x FROM one", ULN_PREP_TRAN_NONE, true, "a byte order mark before a query"},
        {"SELECT 1;" ULN_ANALYZE_STMT_BOM, ULN_PREP_TRAN_NONE, true, "a byte order mark after the ';' is no statement"},
        {"/* /* */ -- ***** */\n" ULN_ANALYZE_STMT_BOM "COMMIT", ULN_PREP_TRAN_MAY_COMMIT, true,
         "a byte order mark where the readings of nesting comments meet again"},
    };
    for (const auto &sCase : kCases) {
        std::vector<char> sText(sCase.mText, sCase.mText + strlen(sCase.mText));
        // No text in this table ends with a savepoint's name read for certain, so 0 is expected
        // throughout, also for "SELECT 1; SAVEPOINT a". The 9 shows whether the function stored
        // it.
        uint64_t          sName = 9;
        bool              sSingle = !sCase.mSingle;
        EXPECT_EQ(ulnPrepTranOfText(sText.data(), (int32_t)sText.size(), &sName, &sSingle), sCase.mTran)
            << sCase.mText << " (" << sCase.mWhy << ")";
        EXPECT_EQ(sSingle, sCase.mSingle) << sCase.mText << " (" << sCase.mWhy << ")";
        EXPECT_EQ(sName, 0u) << sCase.mText;
    }
    // A commit after 255 dollar quotes, where a literal that a backslash escapes to some
    // hides a block comment's opener from the readings that end it at '$X$'.
    std::string sTags = "SELECT ";
    // Gives every pair its own tag, $t1$a$t1$||$t2$a$t2$ and so on, so that a closing tag can
    // match only its own opener and the look has gone through 255 different tags before it comes
    // to $X$.
    for (int t = 1; t <= 255; t++) {
        const std::string sTag = "$t" + std::to_string(t) + "$";
        sTags += (t > 1 ? "||" : "") + sTag + "a" + sTag;
    }
    // If the backslash escapes, the literal runs from the first quote to the one after $X$,
    // $Y$a$Y$ is a dollar quote, and the block comment then opens and swallows the commit. If it
    // does not, the literal is just the backslash, $X$ opens a dollar quote that holds the other
    // quote and the comment's opener, and COMMIT follows the ';' after the closing $X$. The second
    // reading must survive the 255 tags for the result to be MAY_COMMIT.
    sTags += ", '\\', $X$ ' $Y$a$Y$ /* $X$; COMMIT";
    uint64_t sTagsName = 0;
    // Starts true because false is expected: the same reading that finds the commit finds it as a
    // second statement.
    bool     sTagsSingle = true;
    EXPECT_EQ(ulnPrepTranOfText(sTags.data(), (int32_t)sTags.size(), &sTagsName, &sTagsSingle),
              ULN_PREP_TRAN_MAY_COMMIT);
    EXPECT_FALSE(sTagsSingle);
    // A 100 KB query of markers, literals and ';' in them is none, and one statement.
    std::string sQuery = "SELECT x FROM ot WHERE x = :k";
    // Each round adds 45 characters to a start of 29, so 2222 rounds give 100019. The words and
    // the ';' sit inside literals, so a look that lost its place in the quotes anywhere along the
    // way would report a commit or a second statement.
    while (sQuery.size() < 100000) {
        sQuery += " OR note = 'end;' OR note = 'commit' OR x = ?";
    }
    // The one ';' outside a literal. Nothing follows it, so the text still counts as a single
    // statement.
    sQuery += ";";
    uint64_t sName = 0;
    bool     sSingle = false;
    EXPECT_EQ(ulnPrepTranOfText(sQuery.data(), (int32_t)sQuery.size(), &sName, &sSingle), ULN_PREP_TRAN_NONE);
    EXPECT_TRUE(sSingle);
}

// Having found nothing, this scanner gives the length and not -1, so a caller has to compare the
// result with the length before it reads the character there.
TEST(ulnPrepText, SignificantCharacterNeverPassesTheLength)
{
    // Each text breaks off where a scanner would want one more character: an opener without its
    // close, a first '/' or '-' that might begin a comment, or a '*' whose '/' is missing.
    for (const char *sText : {"/*", "--", "//", "/", "-", "(", "\"", "'", "  ", "/* x *"}) {
        int32_t sLength = (int32_t)strlen(sText);
        EXPECT_EQ(Scan(ulnPrepIndexOfNonWhitespaceAndComment, sText), sLength) << sText;
    }
    // The group in parentheses is passed as a whole, so the first significant character is the x
    // and not the bracket or what is inside it.
    EXPECT_EQ(Scan(ulnPrepIndexOfNonWhitespaceAndComment, "(a) x"), 4);
    // A line comment ends at its newline, as the marker scan ends it.
    EXPECT_EQ(Scan(ulnPrepIndexOfNonWhitespaceAndComment, "// a\rb"), 6);
    // The carriage return at index 4 leaves the comment open. The newline at 6 ends it, and the c
    // behind it is at 7.
    EXPECT_EQ(Scan(ulnPrepIndexOfNonWhitespaceAndComment, "-- a\rb\nc"), 7);
    // A form feed is not white space to this scanner, so it counts as the significant character
    // itself.
    EXPECT_EQ(Scan(ulnPrepIndexOfNonWhitespaceAndComment, "\f"), 0);
}

// FROM counts only outside quotes, comments and parentheses, and only as a whole word with
// something after it. In the third case a quoted literal, a quoted name and a group each hold the
// word, and the real one is at 36. Punctuation is enough to bound it, as in "a)from(t)" and
// "from-t", but a letter is not, so "fromage" is passed and the word at 15 is taken. A FROM at
// index 0, or with only a blank behind it, gives -1.
TEST(ulnPrepText, FromScanner)
{
    const struct {
        const char *mText;
        int32_t     mIndex;
    } sCases[] = {
        {"select a /* from x */ from t", 22},
        {"select a -- from x\n from t", 20},
        {"select 'from' a, \"from\" b, (from) c from t", 36},
        {"select a\"from\"t", -1},
        {"select a)from(t)", 9},
        {"select a/from/t", 9},
        {"select a from-t", 9},
        {"select fromage from t", 15},
        {"from t x", -1},
        {"select a from", -1},
        {"select a from ", -1},
        {"select a FrOm t", 9},
    };
    for (const auto &sCase : sCases) {
        EXPECT_EQ(Scan(ulnPrepIndexOfFrom, sCase.mText), sCase.mIndex) << sCase.mText;
    }
}

// ulnPrepIndexOfIdEnd gives the index just past a name, which may be qualified and quoted.
TEST(ulnPrepText, IdentifierAndNonSpace)
{
    EXPECT_EQ(Scan(ulnPrepIndexOfIdEnd, "s.t_1 x", 0), 5);
    // The leading blanks are passed, the blank inside the quotes belongs to the name, and the name
    // goes on over the dot: the quoted part takes 2 to 6, the dot 7 and t 8, so the end is 9.
    EXPECT_EQ(Scan(ulnPrepIndexOfIdEnd, "  \"a b\".t,", 0), 9);
    EXPECT_EQ(Scan(ulnPrepIndexOfIdEnd, "abc", 0), 3);
    // A start right at the length finds no name and gives -1, whereas a start beyond it, in the
    // next line, gives the length. Callers that test only for -1 take the second as an end.
    EXPECT_EQ(Scan(ulnPrepIndexOfIdEnd, "abc", 3), -1);
    EXPECT_EQ(Scan(ulnPrepIndexOfIdEnd, "abc", 5), 3);
    EXPECT_EQ(Scan(ulnPrepIndexOfIdEnd, "a   ", 1), -1);
    // A quote left open makes the name run to the end of the text.
    EXPECT_EQ(Scan(ulnPrepIndexOfIdEnd, "\"open", 0), 5);
    EXPECT_EQ(Scan(ulnPrepIndexOfNonSpace, "a  b", 1), 3);
    EXPECT_EQ(Scan(ulnPrepIndexOfNonSpace, "a  ", 1), -1);
    EXPECT_EQ(Scan(ulnPrepIndexOfNonSpace, "a", 1), -1);
    // A start beyond the end comes back unchanged, unlike in ulnPrepIndexOfIdEnd, where 5 for
    // "abc" became 3. The result here can therefore exceed the length.
    EXPECT_EQ(Scan(ulnPrepIndexOfNonSpace, "a", 4), 4);
}

// The end is that of the first table after FROM together with its alias, with or without AS. Words
// that open a further clause, such as FOR, GROUP, HAVING, CONNECT and INTERSECT, must not be taken
// for an alias, and a comma ends the reference before a second table. An AS with no name behind it
// gives -1 instead of the end of the table's name.
TEST(ulnPrepText, TableReferenceEnd)
{
    const struct {
        const char *mText;
        const char *mUpTo;  // the text up to the expected end; null for -1
    } sCases[] = {
        {"select a,b from t where c=1", "select a,b from t"},
        {"select * from t x where c=1", "select * from t x"},
        {"select * from t as x", "select * from t as x"},
        {"select * from t AS x where c=1", "select * from t AS x"},
        {"select * from s.t t1", "select * from s.t"},
        {"select * from t;", "select * from t"},
        {"select * from t", "select * from t"},
        {"select * from t   ", "select * from t"},
        {"select * from t as", nullptr},
        {"select * from t as   ", nullptr},
        {"select * from t for update", "select * from t"},
        {"select * from t group by a", "select * from t"},
        {"select * from t having a > 1", "select * from t"},
        {"select * from t connect by a", "select * from t"},
        {"select * from t intersect select 1", "select * from t"},
        {"select * from t alias1 order by 1", "select * from t alias1"},
        {"select * from \"T x\" y", "select * from \"T x\" y"},
        {"select * from t, u", "select * from t"},
        {"select 1", nullptr},
    };
    for (const auto &sCase : sCases) {
        // The end is one past the last character, so it equals the length of the expected prefix:
        // "select a,b from t" gives 17. Blanks after the reference are not counted.
        int32_t sExpected = sCase.mUpTo == nullptr ? -1 : (int32_t)strlen(sCase.mUpTo);
        EXPECT_EQ(Scan(ulnPrepIndexOfFromEnd, sCase.mText), sExpected) << sCase.mText;
    }
}

TEST(ulnPrepText, KeysetTexts)
{
    const std::string sText = "select a, b from t where a > 0";
    std::vector<char> sIn(sText.begin(), sText.end());
    char              sBuffer[64];
    int32_t           sLength = 0;
    // This builder puts "SELECT _PROWID," in place of the word select and keeps the rest from the
    // blank on, so the caller's columns stay and move one place to the right.
    ASSERT_EQ(ulnPrepBuildSelectForChkErr(nullptr, sBuffer, sizeof(sBuffer), &sLength, sIn.data(),
                                          (int32_t)sIn.size()),
              0);
    EXPECT_STREQ(sBuffer, "SELECT _PROWID, a, b from t where a > 0");
    EXPECT_EQ(sLength, (int32_t)strlen(sBuffer));
    // This one drops the column list and keeps the text from FROM on, so the row id is the only
    // column. The same buffer is used again, and the new text is shorter than the one it replaces.
    ASSERT_EQ(ulnPrepBuildSelectForKeyset(nullptr, sBuffer, sizeof(sBuffer), &sLength, sIn.data(),
                                          (int32_t)sIn.size()),
              0);
    EXPECT_STREQ(sBuffer, "SELECT _PROWID from t where a > 0");
    EXPECT_EQ(sLength, (int32_t)strlen(sBuffer));

    // The capacity must hold the tail, the head and the NUL.
    int32_t sTail = (int32_t)sText.size() - 6;
    // The text is 30 characters, so the tail after select is 24, and the head is 15. The 39
    // characters need 40 bytes with the NUL: 39 is refused and 40 is enough.
    EXPECT_EQ(ulnPrepBuildSelectForChkErr(nullptr, sBuffer, sTail + 15, &sLength, sIn.data(), (int32_t)sIn.size()),
              -1);
    EXPECT_EQ(ulnPrepBuildSelectForChkErr(nullptr, sBuffer, sTail + 16, &sLength, sIn.data(), (int32_t)sIn.size()),
              0);
    const char *sNoSelect = "update t set a = 1";
    EXPECT_EQ(ulnPrepBuildSelectForChkErr(nullptr, sBuffer, sizeof(sBuffer), &sLength, sNoSelect,
                                          (int32_t)strlen(sNoSelect)),
              -1);
    const char *sNoFrom = "select 1 ";
    // SELECT is found here, so it is the missing FROM that makes the build fail.
    EXPECT_EQ(ulnPrepBuildSelectForKeyset(nullptr, sBuffer, sizeof(sBuffer), &sLength, sNoFrom,
                                          (int32_t)strlen(sNoFrom)),
              -1);
}

}  // namespace

#include "ul/uln/uln.h"
#include "uln_test_handles.h"

namespace {

// The text is made in two steps: the base is built from the query up to the end of its table
// reference, which drops "where a > 0", and then only the marker list behind it changes with the
// row count. The base has to exist before ulnPrepBuildSelectForRowset is called.
TEST(ulnPrepText, RowsetTextGrowsAndShrinksItsMarkerList)
{
    // The marker count follows the rows of one fetch, which the statement's cursor sizes.
    zeph::test::DriverHandles sHandles;
    ulnStmt     &sStmt = *sHandles.mStmt;
    // Only the statement handle is set. The rest of the context stays zero, which is enough for
    // these builders.
    ulnFnContext sFnContext{};
    sFnContext.mHandle.mStmt = &sStmt;
    const std::string sText = "select a, b from t where a > 0";
    std::vector<char> sIn(sText.begin(), sText.end());
    ASSERT_EQ(ulnPrepBuildSelectBaseForRowset(&sFnContext, sIn.data(), (int32_t)sIn.size()), 0);
    const std::string sHead = "SELECT _PROWID, a, b from t WHERE _PROWID IN (?";
    EXPECT_EQ(sStmt.mQstrForRowsetBaseLen, (int64_t)sHead.size());
    // Compares just the base's length of characters, so the check does not depend on what, if
    // anything, follows the base at this point.
    EXPECT_EQ(std::string(sStmt.mQstrForRowset, sHead.size()), sHead);

    // The order matters, since each case starts from the text the one before it left: the list
    // goes from 3 markers down to 1, up to 40 and down to 2. For 40 no text is written out, and
    // the lengths checked below stand in for it.
    const struct {
        uint32_t    mRows;
        const char *mText;
    } sCases[] = {
        {3, "SELECT _PROWID, a, b from t WHERE _PROWID IN (?, ?, ?)"},
        {1, "SELECT _PROWID, a, b from t WHERE _PROWID IN (?)"},
        {40, nullptr},
        {2, "SELECT _PROWID, a, b from t WHERE _PROWID IN (?, ?)"},
    };
    for (const auto &sCase : sCases) {
        ASSERT_EQ(ulnPrepBuildSelectForRowset(&sFnContext, sCase.mRows), 0);
        EXPECT_EQ(sStmt.mQstrForRowsetMarkers, sCase.mRows);
        // The base already ends in the first marker, each further row adds the three characters of
        // ", ?", and the closing bracket adds one: 3 * (rows - 1) + 1, which is 3 * rows - 2. With
        // the base of 47 characters, 3 rows give 54 and 1 row gives 48.
        EXPECT_EQ(sStmt.mQstrForRowsetLen, (int32_t)(sHead.size() + 3 * sCase.mRows - 2));
        EXPECT_EQ((int32_t)strlen(sStmt.mQstrForRowset), sStmt.mQstrForRowsetLen);
        // A bound and not an equality, because the buffer may stay as large as a longer list
        // needed. The 1 is the NUL.
        EXPECT_LE(sStmt.mQstrForRowsetLen + 1, sStmt.mQstrForRowsetSize);
        if (sCase.mText != nullptr) {
            EXPECT_STREQ(sStmt.mQstrForRowset, sCase.mText);
        }
    }
    // The base holds one marker already, so there is no text for zero rows, and the call is
    // refused.
    EXPECT_EQ(ulnPrepBuildSelectForRowset(&sFnContext, 0), -1);

    const char *sNoTable = "select 1";
    EXPECT_EQ(ulnPrepBuildSelectBaseForRowset(&sFnContext, sNoTable, (int32_t)strlen(sNoTable)), -1);
    // Frees the text and resets its pointer and size together, so that no later build takes the
    // old size for a buffer that is gone.
    ulnStmtFreeOwnedBuffers(&sStmt);
    EXPECT_EQ(sStmt.mQstrForRowset, nullptr);
    EXPECT_EQ(sStmt.mQstrForRowsetSize, 0);
}

/* ---- positioned texts ---- */

// A statement whose result holds the given base columns of one table, with a call
// context on it.
struct PositionedFixture {
    zeph::test::DriverHandles mHandles;
    // Read from mHandles, which therefore has to stay declared before it: members are initialised
    // in the order of their declaration.
    ulnStmt                  *mStmt = mHandles.mStmt;
    ulnFnContext              mFnContext{};

    // Fills aDesc, or the statement's own row descriptor when none is given, with one record per
    // column. An aDesc stays the caller's to destroy. Failures are reported with EXPECT because
    // gtest's ASSERT macros return from the function and cannot be used in a constructor.
    PositionedFixture(const char *aSchema, const char *aTable, const std::vector<const char *> &aColumns,
                      ulnDesc *aDesc = nullptr)
    {
        ulnInitFnContext(&mFnContext, ULN_FID_SETPOS, mStmt, ULN_OBJ_TYPE_STMT);
        ulnDesc *sDesc = aDesc != nullptr ? aDesc : mStmt->mAttrIrd;
        for (size_t i = 0; i < aColumns.size(); i++) {
            ulnDescRec *sRec = nullptr;
            EXPECT_EQ(ulnDescRecCreate(sDesc, &sRec), 0);
            // Records are numbered from 1, as ODBC numbers columns, while aColumns counts from 0.
            ulnDescRecInitialize(sDesc, sRec, (uint16_t)(i + 1));
            // An empty name is set with length 0. The tests use that for a table without a schema,
            // a result without a table and a column without a base column.
            ulnDescRecSetSchemaName(sRec, aSchema, (uint32_t)strlen(aSchema));
            ulnDescRecSetBaseTableName(sRec, aTable, (uint32_t)strlen(aTable));
            ulnDescRecSetBaseColumnName(sRec, aColumns[i], (uint32_t)strlen(aColumns[i]));
            EXPECT_EQ(ulnDescAddDescRec(sDesc, sRec), 0);
        }
    }
    // Runs before the members are destroyed, so the statement still exists while the texts built
    // on it are freed.
    ~PositionedFixture() { ulnStmtFreeOwnedBuffers(mStmt); }

    // The SQLSTATE of the statement's first diagnostic record, or an empty string when it has
    // none, so a test that expects a state fails by comparison and does not read through a null
    // record.
    std::string firstState()
    {
        ulnDiagRec *sRecord = nullptr;
        if (ulnGetDiagRecFromObject(&mStmt->mObj, &sRecord, 1) != 0 || sRecord == nullptr) {
            return "";
        }
        return sRecord->mSQLSTATE;
    }
};

TEST(ulnPrepText, PositionedTextsAreExactAndSizedToTheirLength)
{
    typedef int32_t (*Builder)(ulnFnContext *, const uint32_t *);
    // The flags go by column position, and a nonzero one leaves that column out: {1, 0} drops A
    // and keeps B. A null array keeps every column, the same as all zeros.
    const uint32_t sSkipA[] = {1, 0};
    const uint32_t sKeepAll[] = {0, 0};
    const struct {
        Builder         mBuilder;
        const uint32_t *mFlags;
        const char     *mSchema;
        const char     *mText;
    } sCases[] = {
        {ulnPrepBuildUpdateQstr, nullptr, "S", "UPDATE \"S\".\"T\" SET \"A\" = ?, \"B\" = ? WHERE _PROWID = ?"},
        {ulnPrepBuildUpdateQstr, sKeepAll, "S", "UPDATE \"S\".\"T\" SET \"A\" = ?, \"B\" = ? WHERE _PROWID = ?"},
        {ulnPrepBuildUpdateQstr, sSkipA, "S", "UPDATE \"S\".\"T\" SET \"B\" = ? WHERE _PROWID = ?"},
        {ulnPrepBuildUpdateQstr, nullptr, "", "UPDATE \"T\" SET \"A\" = ?, \"B\" = ? WHERE _PROWID = ?"},
        {ulnPrepBuildInsertQstr, nullptr, "S", "INSERT INTO \"S\".\"T\" (\"A\",\"B\") VALUES (?, ?)"},
        {ulnPrepBuildInsertQstr, sSkipA, "S", "INSERT INTO \"S\".\"T\" (\"B\") VALUES (?)"},
    };
    for (const auto &sCase : sCases) {
        // A new statement for each case, so a text left by the case before cannot pass for this
        // one's.
        PositionedFixture sFx(sCase.mSchema, "T", {"A", "B"});
        ASSERT_EQ(sCase.mBuilder(&sFx.mFnContext, sCase.mFlags), 0) << sCase.mText;
        // The INSERT builder writes to the same field as the UPDATE builder, so a statement holds
        // one of the two texts at a time.
        EXPECT_STREQ(sFx.mStmt->mQstrForUpdate, sCase.mText);
        EXPECT_EQ(sFx.mStmt->mQstrForUpdateLen, (int32_t)strlen(sCase.mText));
        // The buffer holds exactly the text and its NUL, so a write past it shows under ASan.
        EXPECT_EQ(sFx.mStmt->mQstrForUpdateSize, sFx.mStmt->mQstrForUpdateLen + 1);
    }
}

// A quote inside a name is doubled and the name then put in quotes, so the table T" becomes four
// quotes around and after its T: one opens, two stand for the quote itself and one closes. The
// sizes have to count the doubled quotes as well.
TEST(ulnPrepText, PositionedTextsDoubleQuotesInsideNames)
{
    PositionedFixture sFx("S\"1", "T\"", {"a\"b"});
    ASSERT_EQ(ulnPrepBuildUpdateQstr(&sFx.mFnContext, nullptr), 0);
    EXPECT_STREQ(sFx.mStmt->mQstrForUpdate, "UPDATE \"S\"\"1\".\"T\"\"\" SET \"a\"\"b\" = ? WHERE _PROWID = ?");
    ASSERT_EQ(ulnPrepBuildInsertQstr(&sFx.mFnContext, nullptr), 0);
    EXPECT_STREQ(sFx.mStmt->mQstrForUpdate, "INSERT INTO \"S\"\"1\".\"T\"\"\" (\"a\"\"b\") VALUES (?)");
    // The DELETE text has a field of its own, so building it leaves the INSERT text in place.
    ASSERT_EQ(ulnPrepBuildDeleteQstr(&sFx.mFnContext), 0);
    EXPECT_STREQ(sFx.mStmt->mQstrForDelete, "DELETE FROM \"S\"\"1\".\"T\"\"\" WHERE _PROWID = ?");
}

TEST(ulnPrepText, DeleteTextIsBuiltOncePerPrepare)
{
    PositionedFixture sFx("S", "T", {"A"});
    ASSERT_EQ(ulnPrepBuildDeleteQstr(&sFx.mFnContext), 0);
    EXPECT_STREQ(sFx.mStmt->mQstrForDelete, "DELETE FROM \"S\".\"T\" WHERE _PROWID = ?");
    // The quoted "S"."T" is 7 characters, "DELETE FROM " is 12 and " WHERE _PROWID = ?" is 18,
    // which makes 7 + 30. The size has one more for the NUL.
    EXPECT_EQ(sFx.mStmt->mQstrForDeleteLen, 7 + 30);
    EXPECT_EQ(sFx.mStmt->mQstrForDeleteSize, 7 + 31);

    sFx.mStmt->mQstrForDelete[0] = 'd';  // kept as it is by the second call
    ASSERT_EQ(ulnPrepBuildDeleteQstr(&sFx.mFnContext), 0);
    EXPECT_EQ(sFx.mStmt->mQstrForDelete[0], 'd');
    // The length is what tells a built text from none: while it is nonzero the builder returns at
    // once, and at 0 it writes the text again even though the old buffer is still there. Whatever
    // changes the table behind the statement has to reset it.
    sFx.mStmt->mQstrForDeleteLen = 0;  // a new prepare
    ASSERT_EQ(ulnPrepBuildDeleteQstr(&sFx.mFnContext), 0);
    EXPECT_EQ(sFx.mStmt->mQstrForDelete[0], 'D');
}

TEST(ulnPrepText, PositionedTextsOfAKeysetCursorSkipTheRowIdColumn)
{
    zeph::test::DriverHandles sOwner;
    ulnDesc                  *sBackup = nullptr;
    // Made under a second statement, so the test and not the fixture's statement decides how long
    // it lives.
    ASSERT_EQ(ulnDescCreate(&sOwner.mStmt->mObj, &sBackup, ULN_DESC_TYPE_IRD, ULN_DESC_ALLOCTYPE_IMPLICIT), 0);
    ulnDescInitialize(sBackup, &sOwner.mStmt->mObj);
    {
        // The inner scope ends the fixture before the descriptor is destroyed. The columns go into
        // sBackup only, so the names in the text can have come from nowhere else.
        PositionedFixture sFx("", "T", {"_PROWID", "A", "B"}, sBackup);
        sFx.mStmt->mIrdBackup = sBackup;
        // With a keyset cursor the first record is the row id the driver put in front, which must
        // not be assigned to: _PROWID is left out of SET and appears only in the WHERE.
        sFx.mStmt->mCursor.mType = SQL_CURSOR_KEYSET_DRIVEN;
        ASSERT_EQ(ulnPrepBuildUpdateQstr(&sFx.mFnContext, nullptr), 0);
        EXPECT_STREQ(sFx.mStmt->mQstrForUpdate, "UPDATE \"T\" SET \"A\" = ?, \"B\" = ? WHERE _PROWID = ?");
        // Cleared so that the statement holds no pointer to a descriptor the test itself destroys
        // below.
        sFx.mStmt->mIrdBackup = nullptr;
    }
    EXPECT_EQ(ulnDescDestroy(sBackup), 0);
}

TEST(ulnPrepText, PositionedTextsNeedATableAndBaseColumnNames)
{
    {
        // Without a base table there is nothing to name in the text, so the builders fail and post
        // HY010, ODBC's function sequence error.
        PositionedFixture sFx("", "", {"A"});
        EXPECT_EQ(ulnPrepBuildDeleteQstr(&sFx.mFnContext), -1);
        EXPECT_EQ(sFx.firstState(), "HY010");
        EXPECT_EQ(ulnPrepBuildUpdateQstr(&sFx.mFnContext, nullptr), -1);
        EXPECT_EQ(sFx.firstState(), "HY010");
    }
    {
        // B has no base column name, as an expression in a select list would have none, so an
        // INSERT over both columns fails.
        PositionedFixture sFx("", "T", {"A", ""});
        EXPECT_EQ(ulnPrepBuildInsertQstr(&sFx.mFnContext, nullptr), -1);
        EXPECT_EQ(sFx.firstState(), "HY010");
        const uint32_t sSkipB[] = {0, 1};
        // Only the columns that go into the text need a name: with B flagged out the same
        // statement builds, despite the failure before.
        EXPECT_EQ(ulnPrepBuildInsertQstr(&sFx.mFnContext, sSkipB), 0);
        EXPECT_STREQ(sFx.mStmt->mQstrForUpdate, "INSERT INTO \"T\" (\"A\") VALUES (?)");
    }
}

}  // namespace
