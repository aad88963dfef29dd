// Escape clauses: the rewrites as a table, the untouched text, output growth.
#include "ul/uln/ulnEscape.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs one text through a whole initialize, unescape and finalize cycle. The result is copied into
// a string before the finalize, because the pointer may lead into the buffer of sEscape, which is
// gone afterwards; mUnescapedSql must then be null.
std::string Unescape(const std::string &aText)
{
    // A heap copy of exactly the text's length: a read past it shows under ASan.
    std::vector<char> sText(aText.begin(), aText.end());
    ulnEscape         sEscape;
    ulnEscapeInitialize(&sEscape);
    EXPECT_EQ(ulnEscapeUnescapeByLen(&sEscape, sText.data(), (int32_t)sText.size()), 0) << aText;
    std::string sResult(ulnEscapeUnescapedSql(&sEscape), (size_t)ulnEscapeUnescapedLen(&sEscape));
    ulnEscapeFinalize(&sEscape);
    EXPECT_EQ(sEscape.mUnescapedSql, nullptr);
    return sResult;
}

TEST(ulnEscape, RewritesFromTable)
{
    // Fractions of a ts clause always come out with six digits: none gives .000000, .5 gives
    // .500000 and .1234567 is cut to .123456. Blanks before the quoted value are dropped, those
    // after it kept. Keywords match in lower case only, single quotes shield a clause but double
    // quotes don't, and with nested clauses only the inner one is rewritten. Whatever isn't
    // recognised, such as a lone brace, passes through unchanged.
    const struct {
        const char *mIn;
        const char *mOut;
    } sCases[] = {
        {"{d '2024-01-31'}", "TO_DATE('2024-01-31','YYYY-MM-DD')"},
        {"{d'2024-01-31'}", "TO_DATE('2024-01-31','YYYY-MM-DD')"},
        {"{d '2024-01-31' }", "TO_DATE('2024-01-31' ,'YYYY-MM-DD')"},
        {"{d   '2024-01-31'}", "TO_DATE('2024-01-31','YYYY-MM-DD')"},
        {"{t '12:34:56'}", "TO_DATE('12:34:56','HH:MI:SS')"},
        {"{ts '2024-01-31 12:34:56'}", "TO_DATE('2024-01-31 12:34:56.000000','YYYY-MM-DD HH:MI:SS.SSSSSS')"},
        {"{ts '2024-01-31 12:34:56.5'}", "TO_DATE('2024-01-31 12:34:56.500000','YYYY-MM-DD HH:MI:SS.SSSSSS')"},
        {"{ts '2024-01-31 12:34:56.1234567'}",
         "TO_DATE('2024-01-31 12:34:56.123456','YYYY-MM-DD HH:MI:SS.SSSSSS')"},
        {"{ts '2024-01-31 12:34:56.123456'}",
         "TO_DATE('2024-01-31 12:34:56.123456','YYYY-MM-DD HH:MI:SS.SSSSSS')"},
        {"{call p(?)}", "EXECUTE p(?)"},
        {"{? = call f(?)}", "EXECUTE ? := f(?)"},
        {"{?=call f(?)}", "EXECUTE ? := f(?)"},
        {"{? call f(?)}", "{? call f(?)}"},
        {"{fn UCASE(x)}", "{fn UCASE(x)}"},
        {"{D '2024-01-31'}", "{D '2024-01-31'}"},
        {"{abcdefghij x}", "{abcdefghij x}"},
        {"SELECT '{d x}' FROM t", "SELECT '{d x}' FROM t"},
        {"SELECT \"{d '2024-01-31'}\" FROM t", "SELECT \"TO_DATE('2024-01-31','YYYY-MM-DD')\" FROM t"},
        {"{call p({d '2024-01-31'})}", "{call p(TO_DATE('2024-01-31','YYYY-MM-DD'))}"},
        {"SELECT * FROM t WHERE a = {d '2024-01-31'} AND b = {t '01:02:03'} -- end",
         "SELECT * FROM t WHERE a = TO_DATE('2024-01-31','YYYY-MM-DD') AND b = TO_DATE('01:02:03','HH:MI:SS') -- end"},
        {"a } b {", "a } b {"},
        {"{d", "{d"},
        {"", ""},
    };
    for (const auto &sCase : sCases) {
        EXPECT_EQ(Unescape(sCase.mIn), sCase.mOut) << sCase.mIn;
    }
}

TEST(ulnEscape, TextWithoutClausesIsUsedAsItIs)
{
    const char *sText = "SELECT a FROM t WHERE b = '{' AND c = 1";
    ulnEscape   sEscape;
    ulnEscapeInitialize(&sEscape);
    // A negative length stands for a null-terminated text, so the reported length must equal
    // strlen.
    ASSERT_EQ(ulnEscapeUnescapeByLen(&sEscape, sText, -3), 0);
    // Compares addresses, not contents: without a clause the result is the caller's own text and
    // no buffer is allocated, so that text must outlive the use of the result.
    EXPECT_EQ(ulnEscapeUnescapedSql(&sEscape), sText);
    EXPECT_EQ(ulnEscapeUnescapedLen(&sEscape), (int32_t)strlen(sText));
    EXPECT_EQ(sEscape.mUnescapedSql, nullptr);
    ulnEscapeFinalize(&sEscape);
}

TEST(ulnEscape, OutputGrowsInSteps)
{
    // Each clause grows by 27 bytes; 100 of them pass several 1024-byte steps.
    std::string sIn;
    std::string sOut;
    for (int i = 0; i < 100; i++) {
        // Each round adds 17 bytes of input and 35 of output, so the result is 3500 bytes long.
        sIn += "x{d '2024-01-31'}";
        sOut += "xTO_DATE('2024-01-31','YYYY-MM-DD')";
    }
    ulnEscape sEscape;
    ulnEscapeInitialize(&sEscape);
    ASSERT_EQ(ulnEscapeUnescapeByLen(&sEscape, sIn.data(), (int32_t)sIn.size()), 0);
    EXPECT_EQ(std::string(ulnEscapeUnescapedSql(&sEscape), (size_t)ulnEscapeUnescapedLen(&sEscape)), sOut);
    EXPECT_EQ(sEscape.mUnescapedSqlSize % ULN_ESCAPE_BUFFER_STEP, 0);
    EXPECT_GE(sEscape.mUnescapedSqlSize, (int32_t)sOut.size());
    // Together the three size checks allow one value only: for 3500 bytes and steps of 1024 that
    // is 4096, the first multiple that fits.
    EXPECT_LT(sEscape.mUnescapedSqlSize, (int32_t)sOut.size() + ULN_ESCAPE_BUFFER_STEP);
    ulnEscapeFinalize(&sEscape);
}

TEST(ulnEscape, KeywordTableIsInMatchOrder)
{
    // "t" stands before "ts", so a match on the first letter alone would take a timestamp for a
    // time. The loop runs to the module's own count: a keyword added there needs its entry here at
    // the same index.
    const char *sKeywords[] = {"d", "t", "ts", "call"};
    for (int i = 0; i < ULN_ESCAPE_MODULE_COUNT; i++) {
        EXPECT_STREQ(gEscapeModule[i].mKeyword, sKeywords[i]);
        EXPECT_NE(gEscapeModule[i].mFunc, nullptr);
    }
}

}  // namespace
