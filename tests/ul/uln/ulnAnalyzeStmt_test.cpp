// Named parameter markers: positions per name, what the scan passes over, growth and
// re-initialisation.
#include "ul/uln/ulnAnalyzeStmt.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct NameCase {
    const char           *mText;
    const char           *mName;
    std::vector<uint16_t> mPositions;  // empty: the name is not found
};

std::vector<uint16_t> Positions(ulnAnalyzeStmt *aAnalyzeStmt, const char *aName)
{
    uint16_t *sArr = nullptr;
    uint16_t  sCount = 7;
    if (ulnAnalyzeStmtGetPosArr(aAnalyzeStmt, aName, &sArr, &sCount) != 0) {
        EXPECT_EQ(sArr, nullptr);
        EXPECT_EQ(sCount, 0);
        return {};
    }
    return std::vector<uint16_t>(sArr, sArr + sCount);
}

TEST(ulnAnalyzeStmt, PositionsPerNameFromTable)
{
    const NameCase sCases[] = {
        {"SELECT * FROM T WHERE A = :a AND B = ? AND D = :a", "a", {1, 3}},
        {"WHERE A = ':x' AND B = :y", "y", {1}},
        {"WHERE A = ':x' AND B = :y", "x", {}},
        {"WHERE T = '12:30' -- :z", "z", {}},
        {"WHERE T = \"a:b\" /* :z */ AND U = :z", "z", {1}},
        {"WHERE T = 1 // :z\n AND U = ? AND V = :z", "z", {2}},
        {"WHERE A = :1 AND B = :b", "b", {1}},
        {"WHERE A = :_x1", "_x1", {1}},
        {"WHERE A = :_x1", "_x", {}},
        {"WHERE A = :Ab AND B = :ab", "ab", {2}},
        {"WHERE A = ? AND B = :", "b", {}},
        {"WHERE A = /* open :q", "q", {}},
        {"WHERE A = 'open :q", "q", {}},
        {"WHERE A = : b AND C = :c", "c", {1}},
    };
    for (const NameCase &sCase : sCases) {
        ulnAnalyzeStmt *sAnalyzeStmt = nullptr;
        ASSERT_EQ(ulnAnalyzeStmtCreate(&sAnalyzeStmt, sCase.mText, (int32_t)strlen(sCase.mText)), 0) << sCase.mText;
        ASSERT_NE(sAnalyzeStmt, nullptr);
        EXPECT_EQ(Positions(sAnalyzeStmt, sCase.mName), sCase.mPositions) << sCase.mText << " / " << sCase.mName;
        ulnAnalyzeStmtDestroy(&sAnalyzeStmt);
        EXPECT_EQ(sAnalyzeStmt, nullptr);
    }
}

TEST(ulnAnalyzeStmt, ColonAtTheVeryEndIsNotReadPastTheText)
{
    // The text is a buffer of exactly its length: a read past it shows under ASan.
    std::vector<char> sText = {'A', '=', ':'};
    ulnAnalyzeStmt   *sAnalyzeStmt = nullptr;
    ASSERT_EQ(ulnAnalyzeStmtCreate(&sAnalyzeStmt, sText.data(), (int32_t)sText.size()), 0);
    EXPECT_EQ(sAnalyzeStmt->mNamedMarkerCount, 0);
    std::vector<char> sName = {'A', '=', ':', 'n'};
    ASSERT_EQ(ulnAnalyzeStmtReInit(&sAnalyzeStmt, sName.data(), (int32_t)sName.size()), 0);
    EXPECT_EQ(Positions(sAnalyzeStmt, "n"), std::vector<uint16_t>{1});
    ulnAnalyzeStmtDestroy(&sAnalyzeStmt);
}

TEST(ulnAnalyzeStmt, SeventeenUsesGrowThePositionArrayKeepingEarlierOnes)
{
    std::string sText = "SELECT ?";
    for (int i = 0; i < 17; i++) {
        sText += ", :p";
    }
    ulnAnalyzeStmt *sAnalyzeStmt = nullptr;
    ASSERT_EQ(ulnAnalyzeStmtCreate(&sAnalyzeStmt, sText.c_str(), (int32_t)sText.size()), 0);
    std::vector<uint16_t> sExpected;
    for (uint16_t i = 2; i <= 18; i++) {
        sExpected.push_back(i);
    }
    EXPECT_EQ(Positions(sAnalyzeStmt, "p"), sExpected);
    EXPECT_EQ(sAnalyzeStmt->mNamedMarkerCount, 17);
    ulnAnalyzeStmtDestroy(&sAnalyzeStmt);
}

TEST(ulnAnalyzeStmt, ReInitForgetsTheOldNames)
{
    const char     *sOld = "A = :old AND B = :both";
    const char     *sNew = "A = :both AND B = :new";
    ulnAnalyzeStmt *sAnalyzeStmt = nullptr;
    ASSERT_EQ(ulnAnalyzeStmtCreate(&sAnalyzeStmt, sOld, (int32_t)strlen(sOld)), 0);
    EXPECT_EQ(Positions(sAnalyzeStmt, "both"), std::vector<uint16_t>{2});
    ASSERT_EQ(ulnAnalyzeStmtReInit(&sAnalyzeStmt, sNew, (int32_t)strlen(sNew)), 0);
    EXPECT_EQ(Positions(sAnalyzeStmt, "old"), std::vector<uint16_t>{});
    EXPECT_EQ(Positions(sAnalyzeStmt, "both"), std::vector<uint16_t>{1});
    EXPECT_EQ(Positions(sAnalyzeStmt, "new"), std::vector<uint16_t>{2});
    EXPECT_EQ(sAnalyzeStmt->mNamedMarkerCount, 2);
    ulnAnalyzeStmtDestroy(&sAnalyzeStmt);
}

TEST(ulnAnalyzeStmt, EmptyTextsAndNullArguments)
{
    ulnAnalyzeStmt *sAnalyzeStmt = reinterpret_cast<ulnAnalyzeStmt *>(0x1);
    EXPECT_EQ(ulnAnalyzeStmtCreate(nullptr, "x", 1), -1);
    EXPECT_EQ(ulnAnalyzeStmtCreate(&sAnalyzeStmt, "x", 0), 0);
    EXPECT_EQ(sAnalyzeStmt, nullptr);
    EXPECT_EQ(ulnAnalyzeStmtCreate(&sAnalyzeStmt, nullptr, 5), 0);
    EXPECT_EQ(sAnalyzeStmt, nullptr);
    EXPECT_EQ(ulnAnalyzeStmtReInit(&sAnalyzeStmt, "a = :b", 6), 0);
    EXPECT_EQ(sAnalyzeStmt, nullptr);
    ulnAnalyzeStmtDestroy(&sAnalyzeStmt);
    ulnAnalyzeStmtDestroy(nullptr);
    EXPECT_EQ(ulnAnalyzeStmtStrip(nullptr, "x", 1), -1);

    // Without any named marker every name is unknown.
    ASSERT_EQ(ulnAnalyzeStmtCreate(&sAnalyzeStmt, "A = ?", 5), 0);
    uint16_t *sArr = nullptr;
    uint16_t  sCount = 0;
    EXPECT_EQ(ulnAnalyzeStmtGetPosArr(sAnalyzeStmt, "a", &sArr, &sCount), -1);
    EXPECT_EQ(ulnAnalyzeStmtGetPosArr(sAnalyzeStmt, nullptr, &sArr, &sCount), -1);
    // An empty text on re-initialisation keeps what was found.
    EXPECT_EQ(ulnAnalyzeStmtReInit(&sAnalyzeStmt, "", 0), 0);
    EXPECT_NE(sAnalyzeStmt, nullptr);
    ulnAnalyzeStmtDestroy(&sAnalyzeStmt);
}

// The count an execution sends values for before the server has counted: question marks
// and names together, what the scan passes over not counted, at most 65535. The count is
// certain only for question marks outside the quotes and comments every server reads
// alike, in a text holding nothing a server may read otherwise: another marker form, or
// a quote, comment or identifier of its own that holds markup.
TEST(ulnAnalyzeStmt, CountsTheMarkersOfAText)
{
    struct Case {
        const char *mText;
        uint16_t    mMarkers;
        bool        mUncertain;
    };
    const Case sCases[] = {
        {"INSERT INTO t VALUES (?, ?)", 2, false},
        {"SELECT * FROM t WHERE a = :a AND b = ? AND c = :a", 3, true},
        {"INSERT INTO t VALUES (?, 'why?') /* ? */ -- ?", 1, false},
        {"SELECT \"a?\" FROM t // note\n WHERE b = ?", 1, false},
        {"SELECT \"a?\" FROM t // ?\n WHERE b = ?", 1, true},
        {"SELECT 1 FROM t WHERE a = :1", 0, true},
        {"SELECT 1 FROM t WHERE a = 'open ?", 0, false},
        {"", 0, false},
        {"INSERT INTO p VALUES (@x, ?)", 1, true},
        {"INSERT INTO p VALUES ($x)", 0, true},
        {"INSERT INTO p VALUES (@1)", 0, true},
        {"SELECT a$b, c@d, '@x', \"$y\", 'at :1' FROM t -- :2 @z\n/* $w */", 0, false},
        {"SELECT a FROM t WHERE b = $", 0, false},
        {"SELECT a FROM t WHERE b = @ ", 0, false},
        // Identifiers in brackets or backticks: plain ones change nothing.
        {"SELECT [order date], `x y`, [a-b], [] FROM t WHERE c = ?", 1, false},
        {"INSERT INTO p (a, c) SELECT ?, a AS [x:y] FROM t", 2, true},
        {"INSERT INTO p (a, c) SELECT ?, a AS [done?] FROM t", 2, true},
        {"INSERT INTO p (a, c) SELECT ?, a AS `x:y` FROM t", 2, true},
        {"SELECT ? AS [it's], ?", 1, true},
        {"SELECT ? AS `a\"b`, ?", 1, true},
        {"SELECT ? FROM [t -- x]", 1, true},
        {"SELECT a[?] FROM t", 1, true},
        {"SELECT ? FROM t WHERE [a", 1, false},
        {"SELECT ? FROM t WHERE [a ?", 2, true},
        {"SELECT ?, '[x:y]', \"`?`\" -- [?]", 1, false},
        // Casts, numbered question marks and other marker forms.
        {"SELECT ?::int", 2, true},
        {"SELECT a::text FROM t WHERE b = ?", 2, true},
        {"SELECT ?1, ?2", 2, true},
        {"SELECT $$?$$", 1, true},
        {"EXECUTE ? := f(?)", 2, false},
        {"SELECT CASE WHEN ? THEN 1 END : x", 1, false},
        // Bodies that name the row or variables.
        {"CREATE TRIGGER tr AFTER INSERT ON p BEGIN UPDATE p SET c = :new.a; END", 1, true},
        {"CREATE PROCEDURE pr (x IN INTEGER) AS BEGIN INSERT INTO p VALUES (:x); END", 1, true},
        // Quotes and comments a server may end elsewhere.
        {"SELECT 'a\\' , ?, '", 1, true},
        {"SELECT \"C:\\x\", ?", 1, true},
        {"SELECT /* a /* b */ ? */ 1", 1, true},
        {"SELECT /* a / * b */ ?", 1, false},
        {"SELECT ? # note\n", 1, false},
        {"SELECT ? # why?\n, ?", 3, true},
        {"SELECT ? FROM #tmp WHERE a = ?", 2, true},
        // '#' before a name is a marker to some servers, a comment to others.
        {"SELECT ?, #x", 1, true},
        {"SELECT ? #_note\n", 1, true},
        {"SELECT ? #1\n", 1, true},
        {"SELECT ? #\n", 1, false},
        // A line comment ends at its newline. A carriage return alone ends it for some
        // servers, which read what follows it on that line as plain text; the count is
        // certain only where that holds no markup.
        {"SELECT ? -- a\r, ?\n", 1, true},
        {"SELECT ? -- a\r'\n, ?", 2, true},
        {"SELECT ? -- a\rb\n, ?", 2, false},
        {"SELECT ? -- a\r\n, ?", 2, false},
        {"SELECT ? -- a\r\r\n, ?", 2, false},
        {"SELECT ? -- a\r", 1, false},
        {"SELECT ? /* a\r? */", 1, false},
        // "//" is a comment to some servers, a division to others, whose next slash may
        // open a comment of its own: a "//" comment holding markup from its second slash
        // on is uncertain.
        {"SELECT ? WHERE 1//**/1", 1, true},
        {"SELECT ? WHERE 1//**/?", 1, true},
        {"SELECT ? WHERE 1 // a\r?\n", 1, true},
        {"SELECT ? WHERE 1 // a\rb\n", 1, false},
    };
    for (const Case &sCase : sCases) {
        bool sUncertain = !sCase.mUncertain;
        EXPECT_EQ(ulnAnalyzeStmtCountMarkers(sCase.mText, (int32_t)strlen(sCase.mText), &sUncertain), sCase.mMarkers)
            << sCase.mText;
        EXPECT_EQ(sUncertain, sCase.mUncertain) << sCase.mText;
    }
    EXPECT_EQ(ulnAnalyzeStmtCountMarkers(nullptr, 5), 0);
    // The length bounds the scan: the marker after it is not there.
    EXPECT_EQ(ulnAnalyzeStmtCountMarkers("a = ? AND b = ?", 6), 1);
    std::string sMany(70000, '?');
    EXPECT_EQ(ulnAnalyzeStmtCountMarkers(sMany.c_str(), (int32_t)sMany.size()), 65535);
    // A long run of openers: each is looked through only up to the next, so the text is
    // still read at once. Backticks pair up into empty identifiers, which change nothing.
    for (char sOpener : {'[', '`', '#'}) {
        std::string sOpeners = "SELECT ? FROM t " + std::string(1000000, sOpener);
        bool        sUncertain = false;
        EXPECT_EQ(ulnAnalyzeStmtCountMarkers(sOpeners.c_str(), (int32_t)sOpeners.size(), &sUncertain), 1);
        EXPECT_EQ(sUncertain, sOpener != '`') << sOpener;
    }
}

// A keyword may stand outside quotes and comments where it is a word of its own, in any
// case, where the scan reads plain text (a region in brackets or backticks or a '#'
// comment among it, as a server may read them so); never where it is only inside a quote
// or a -- or /* */ comment of a text whose markers' count is certain. In a text a server
// may read otherwise, the word anywhere may stand outside; a text without it holds none.
// Each text is a heap copy of exactly its length, so that a read past it shows under ASan.
TEST(ulnAnalyzeStmt, AWordMayStandOutsideQuotesAndCommentsWhereAServerReadsItSo)
{
    struct Case {
        const char *mText;
        bool        mMayHold;
    };
    const Case sCases[] = {
        {"RETURNING", true},
        {"INSERT INTO t VALUES (?) RETURNING a", true},
        {"insert into t values (?)\n\treturning a", true},
        {"DELETE FROM t WHERE a = ?)returning(a", true},
        {"UPDATE t SET a = ? Returning", true},
        {"UPDATE t SET a = ? RETURNINGS", false},
        {"UPDATE t SET returning_x = ?", false},
        {"UPDATE t SET x_returning = ?, returning1 = ?", false},
        {"UPDATE t SET a = ? RETURNIN", false},
        {"INSERT INTO t VALUES ('RETURNING', ?)", false},
        {"INSERT INTO t VALUES ('it''s returning', ?)", false},
        {"INSERT INTO t (\"returning\") VALUES (?)", false},
        {"INSERT INTO t VALUES (?) -- RETURNING a", false},
        {"INSERT INTO t VALUES (?) -- x\nRETURNING a", true},
        {"INSERT INTO t VALUES (?) /* RETURNING a */", false},
        {"INSERT INTO t VALUES (?) /* x */RETURNING a", true},
        {"INSERT INTO t VALUES (?) 'open RETURNING a", false},
        {"INSERT INTO t VALUES (?) [returning]", true},
        {"INSERT INTO t VALUES (?) `returning`", true},
        {"INSERT INTO t VALUES (?) # returning\n", true},
        // Comments a server may end elsewhere, or read as plain text.
        {"INSERT INTO t VALUES (?) -- x\rRETURNING a\n", true},
        {"INSERT INTO t VALUES (?) -- x\r\nRETURNING a", true},
        {"INSERT INTO t VALUES (?) -- x\r\n-- RETURNING a", false},
        {"INSERT INTO t VALUES (?) -- RETURNING a\r", false},
        {"INSERT INTO t VALUES (?) /* x\rRETURNING a */", false},
        {"UPDATE t SET a = ? WHERE 1//**/1 RETURNING a", true},
        {"UPDATE t SET a = ? // RETURNING a\n", true},
        // Texts a server may read otherwise than the scan.
        {"INSERT INTO t VALUES ('x\\'', ?) RETURNING a --'", true},
        {"INSERT INTO t VALUES ($$it's$$) RETURNING a -- '", true},
        {"INSERT INTO t VALUES (:a) -- returning", true},
        {"INSERT INTO t VALUES (:returning)", true},
        {"INSERT INTO t VALUES (:a, 'C:\\dir', $$x$$)", false},
        {"", false},
    };
    for (const Case &sCase : sCases) {
        std::vector<char> sText(sCase.mText, sCase.mText + strlen(sCase.mText));
        EXPECT_EQ(ulnAnalyzeStmtMayHoldWord(sText.data(), (int32_t)sText.size(), "RETURNING"), sCase.mMayHold)
            << sCase.mText;
    }
    EXPECT_FALSE(ulnAnalyzeStmtMayHoldWord(nullptr, 5, "RETURNING"));
    // The length bounds the scan: the word past it, or cut by it, is not there.
    EXPECT_FALSE(ulnAnalyzeStmtMayHoldWord("a = ? RETURNING a", 5, "RETURNING"));
    EXPECT_FALSE(ulnAnalyzeStmtMayHoldWord("a = ? RETURNING a", 14, "RETURNING"));
    EXPECT_TRUE(ulnAnalyzeStmtMayHoldWord("a = ? RETURNINGS", 15, "RETURNING"));
}

// The words that begin a text's statements in some reading of its quotes and comments.
const char *const kStartWords[] = {"COMMIT", "END", "ROLLBACK"};
constexpr uint32_t kCommit = 1, kEnd = 2, kRollback = 4;

// One reading at a time, byte by byte, as plainly as it can be written: what the look
// that follows every reading at once must agree with.
struct OneReading {
    bool mBackslash, mDollar, mNested, mHash, mSlashes, mBrackets, mBackticks, mReturn;
};

ulnAnalyzeStmtStarts readOneWay(const std::string &aText, const OneReading &aHow)
{
    ulnAnalyzeStmtStarts sFound = {.mMore = false, .mWords = 0};
    const size_t         n = aText.size();
    auto                 nameChar = [](char c) { return isalnum((unsigned char)c) || c == '_'; };
    auto                 at = [&](size_t i) { return i < n ? aText[i] : '\0'; };
    bool                 sStart = true, sAfter = false;
    for (size_t i = 0; i < n;) {
        const char c = aText[i];
        if (isspace((unsigned char)c)) {
            i++;
        } else if (aText.compare(i, 3, "\xEF\xBB\xBF") == 0) {
            i += 3;  // a byte order mark, white space where a token may begin
        } else if (c == ';') {
            sStart = sAfter = true;
            i++;
        } else if (c == '-' && at(i + 1) == '-') {
            for (i += 2; i < n && aText[i] != '\n' && !(aHow.mReturn && aText[i] == '\r'); i++) {
            }
        } else if ((c == '/' && at(i + 1) == '/' && aHow.mSlashes) || (c == '#' && aHow.mHash)) {
            for (i += c == '#' ? 1 : 2; i < n && aText[i] != '\n' && !(aHow.mReturn && aText[i] == '\r'); i++) {
            }
        } else if (c == '/' && at(i + 1) == '*') {
            int sDepth = 1;
            for (i += 2; i < n && sDepth > 0;) {
                if (aText[i] == '*' && at(i + 1) == '/') {
                    sDepth--, i += 2;
                } else if (aHow.mNested && aText[i] == '/' && at(i + 1) == '*') {
                    sDepth++, i += 2;
                } else {
                    i++;
                }
            }
        } else {
            sFound.mMore = sFound.mMore || (sStart && sAfter);
            if (sStart) {
                for (uint32_t w = 0; w < 3; w++) {
                    const size_t sLength = strlen(kStartWords[w]);
                    bool         sIs = i + sLength <= n && !nameChar(at(i + sLength));
                    for (size_t k = 0; sIs && k < sLength; k++) {
                        sIs = toupper((unsigned char)aText[i + k]) == kStartWords[w][k];
                    }
                    sFound.mWords |= sIs ? 1u << w : 0;
                }
            }
            sStart = false;
            char   sCloser = c == '\'' || c == '"' ? c : (c == '[' && aHow.mBrackets) ? ']' : (c == '`' && aHow.mBackticks) ? '`' : 0;
            size_t sTag = 0;
            if (c == '$' && aHow.mDollar && (i == 0 || (!nameChar(aText[i - 1]) && aText[i - 1] != '$'))) {
                size_t j = i + 1;
                if (isalpha((unsigned char)at(j)) || at(j) == '_') {
                    while (j < n && nameChar(aText[j])) {
                        j++;
                    }
                }
                sTag = at(j) == '$' ? j - i + 1 : 0;
            }
            if (sCloser != 0) {
                for (i++; i < n; i++) {
                    if (sCloser != ']' && sCloser != '`' && aHow.mBackslash && aText[i] == '\\') {
                        i++;
                    } else if (aText[i] == sCloser && at(i + 1) == sCloser) {
                        i++;
                    } else if (aText[i] == sCloser) {
                        break;
                    }
                }
                i++;
            } else if (sTag > 0) {
                const std::string sTagText = aText.substr(i, sTag);
                const size_t      sClose = aText.find(sTagText, i + sTag);
                i = sClose == std::string::npos ? n : sClose + sTag;
            } else {
                i++;
            }
        }
    }
    return sFound;
}

// What the 256 readings find between them, each read on its own.
ulnAnalyzeStmtStarts everyReadingFinds(const std::string &aText)
{
    ulnAnalyzeStmtStarts sUnion = {.mMore = false, .mWords = 0};
    for (uint32_t r = 0; r < 256; r++) {
        const OneReading           sHow = {(r & 1) != 0,  (r & 2) != 0,  (r & 4) != 0,  (r & 8) != 0,
                                           (r & 16) != 0, (r & 32) != 0, (r & 64) != 0, (r & 128) != 0};
        const ulnAnalyzeStmtStarts sOne = readOneWay(aText, sHow);
        sUnion.mMore = sUnion.mMore || sOne.mMore;
        sUnion.mWords |= sOne.mWords;
    }
    return sUnion;
}

// What the reading finds, read every way the pass hands its readings between reading them
// as one and apart (the plain call's, apart from the first byte, and as one again after
// every byte that leaves them together), and apart in sets of every reading where the
// plain call would take patterns of a few ways, which must agree.
const ulnAnalyzeStmtReadWay kReadWays[] = {ULN_ANALYZE_STMT_READ_AS_ONE_WHILE_TOGETHER, ULN_ANALYZE_STMT_READ_APART,
                                           ULN_ANALYZE_STMT_READ_GATHERING_EVERY_BYTE,
                                           ULN_ANALYZE_STMT_READ_APART_BY_READINGS};

ulnAnalyzeStmtStarts startsOf(const std::string &aText)
{
    std::vector<char>          sText(aText.begin(), aText.end());  // exactly the text: ASan sees a read past it
    const int32_t              sLength = (int32_t)sText.size();
    const ulnAnalyzeStmtStarts sPlain = ulnAnalyzeStmtReadStarts(sText.data(), sLength, kStartWords, 3);
    for (ulnAnalyzeStmtReadWay sWay : kReadWays) {
        const ulnAnalyzeStmtStarts sBy = ulnAnalyzeStmtReadStartsBy(sText.data(), sLength, kStartWords, 3, sWay);
        EXPECT_EQ(sBy.mWords, sPlain.mWords) << "way " << sWay << ": " << aText;
        EXPECT_EQ(sBy.mMore, sPlain.mMore) << "way " << sWay << ": " << aText;
    }
    return sPlain;
}

// startsOf, which must find what the 256 one-reading scanners find between them.
ulnAnalyzeStmtStarts asEveryReading(const std::string &aText)
{
    const ulnAnalyzeStmtStarts sStarts = startsOf(aText);
    const ulnAnalyzeStmtStarts sUnion = everyReadingFinds(aText);
    EXPECT_EQ(sStarts.mWords, sUnion.mWords) << aText.substr(0, 200);
    EXPECT_EQ(sStarts.mMore, sUnion.mMore) << aText.substr(0, 200);
    return sStarts;
}

// A word counts where a reading puts it at a statement's start, and only there; each case
// names the reading that decides it.
TEST(ulnAnalyzeStmt, AWordBeginsAStatementOnlyWhereAReadingPutsItAtOne)
{
    struct Case {
        const char *mText;
        uint32_t    mWords;
        bool        mMore;
        const char *mWhy;
    };
    const Case sCases[] = {
        {"COMMIT", kCommit, false, "the text's start"},
        {"  /* c */ -- d\ncommit;", kCommit, false, "comments and spaces before it"},
        {"SELECT 1; commit", kCommit, true, "after a ';'"},
        {"SELECT 1;END", kEnd, true, "right after a ';'"},
        {"SELECT CASE WHEN 1 = 1 THEN 7 END; SELECT 8", 0, true, "END closes the CASE"},
        {"UPDATE ot SET note = 'end' WHERE x = :k;", 0, false, "a literal, a named marker"},
        {"UPDATE ot SET note = 'end' WHERE x = ?1;", 0, false, "a numbered marker"},
        {"UPDATE ot SET note = 'end' WHERE x = @k;", 0, false, "a marker after '@'"},
        {"UPDATE ot SET note = 'end' WHERE x = $k;", 0, false, "no dollar quote: no '$' closes the tag"},
        {"SELECT k FROM ot WHERE note LIKE '%end%' ESCAPE '\\';", 0, false,
         "with backslash escapes the last literal runs to the end"},
        {"INSERT INTO ot VALUES ('C:\\logs\\commit.txt'); ", 0, false, "escapes or not, the literal ends alike"},
        {"SELECT 1 -- ; COMMIT\n", 0, false, "a line comment"},
        {"COMMITTED; ENDS; ROLLBACKS", 0, true, "no word of its own"},
        {"SELECT 'it''s;' ; COMMIT", kCommit, true, "a doubled quote"},
        {"SELECT 'x\\'; COMMIT; --'", kCommit, true, "without backslash escapes"},
        {"SELECT '\\' x\\y'; COMMIT --'", kCommit, true,
         "with backslash escapes: the byte escaped is looked at by no reading, the quote after it ends"},
        {"SELECT $$ ; COMMIT $$", kCommit, true, "without dollar quotes"},
        {"SELECT $t$ ; $x$ ; ROLLBACK $t$", kRollback, true, "without dollar quotes; with them $x$ ends nothing"},
        {"SELECT $q$ it's $q$; END", kEnd, true, "with dollar quotes"},
        {"SELECT a$b$; COMMIT $b$", kCommit, true, "a '$' inside a name opens no quote"},
        {"/* a /* b */ COMMIT", kCommit, false, "comments that do not nest"},
        {"/* a /* b */ */ COMMIT", kCommit, false, "comments that nest"},
        {"/* a /*/ COMMIT", kCommit, false, "\"/*/\" closes where comments do not nest"},
        {"-- a\r COMMIT", kCommit, false, "a carriage return ends the line comment"},
        {"// a\nEND", kEnd, false, "'//' opens a line comment"},
        {"SELECT 1 //* x */; COMMIT", kCommit, true, "without '//' comments, \"/*\" opens one"},
        {"# a\nCOMMIT", kCommit, false, "'#' opens a line comment"},
        {"SELECT 1 # it's\n; ROLLBACK", kRollback, true, "'#' comments hide the quote"},
        {"SELECT [it's]; COMMIT", kCommit, true, "brackets quote a name"},
        {"SELECT `it's`; COMMIT", kCommit, true, "backticks quote a name"},
        {"SELECT [a;b] FROM t", 0, true, "without bracketed names"},
        {"SELECT 1; COMMIT; ROLLBACK; END", kCommit | kEnd | kRollback, true, "every statement"},
        // A UTF-8 byte order mark is white space where a statement may begin, in every reading.
        {ULN_ANALYZE_STMT_BOM "COMMIT", kCommit, false, "a byte order mark before the statement"},
        {"/* x */" ULN_ANALYZE_STMT_BOM "COMMIT", kCommit, false, "a byte order mark after a comment"},
        {"-- x\n" ULN_ANALYZE_STMT_BOM " " ULN_ANALYZE_STMT_BOM "ROLLBACK", kRollback, false,
         "byte order marks after a line comment, with a space between them"},
        {ULN_ANALYZE_STMT_BOM ULN_ANALYZE_STMT_BOM "ROLLBACK", kRollback, false, "two byte order marks"},
        {"SELECT 1;" ULN_ANALYZE_STMT_BOM "END", kEnd, true, "a byte order mark after a ';'"},
        {"SELECT 1;" ULN_ANALYZE_STMT_BOM, 0, false, "a byte order mark after the ';' begins nothing"},
        {ULN_ANALYZE_STMT_BOM "SELECT x FROM one", 0, false, "a byte order mark before a query"},
        {"\xEF\xBB" "COMMIT", 0, false, "two bytes of a byte order mark are none"},
        {"SELECT 'a\\'" ULN_ANALYZE_STMT_BOM "; " ULN_ANALYZE_STMT_BOM "COMMIT --'", kCommit, true,
         "a byte order mark inside a statement is nothing; after the ';' without backslash escapes, white space"},
        {"", 0, false, "nothing"},
    };
    for (const Case &sCase : sCases) {
        const ulnAnalyzeStmtStarts sStarts = asEveryReading(sCase.mText);
        EXPECT_EQ(sStarts.mWords, sCase.mWords) << sCase.mText << " (" << sCase.mWhy << ")";
        EXPECT_EQ(sStarts.mMore, sCase.mMore) << sCase.mText << " (" << sCase.mWhy << ")";
    }
    EXPECT_EQ(ulnAnalyzeStmtReadStarts(nullptr, 5, kStartWords, 3).mWords, 0u);
    // The length bounds the look.
    EXPECT_EQ(ulnAnalyzeStmtReadStarts("SELECT 1; COMMIT", 9, kStartWords, 3).mMore, false);
    EXPECT_EQ(ulnAnalyzeStmtReadStarts("SELECT 1; COMMITTED", 16, kStartWords, 3).mWords, kCommit);
}

// Numbers drawn below a bound, the same every run.
class Draws {
public:
    explicit Draws(uint32_t aSeed) : mSeed(aSeed) {}
    uint32_t operator()(uint32_t aBelow)
    {
        mSeed = mSeed * 1103515245u + 12345u;
        return (mSeed >> 16) % aBelow;
    }

private:
    uint32_t mSeed;
};

// Texts of the pieces where readings part ways, in every order: the look that follows
// all readings at once finds what one of them finds, and nothing more.
TEST(ulnAnalyzeStmt, FollowingEveryReadingAtOnceFindsWhatEachReadingFinds)
{
    const char *const kPieces[] = {"'",   "\"",  "\\", "--", "/*", "*/", "//", "/",      "*",
                                   "#",   "[",   "]",  "`",  "$$", "$t$", "$",  ";",      "\n",
                                   "\r",  " ",   "x",  "COMMIT", "END", "ROLLBACK", ULN_ANALYZE_STMT_BOM};
    constexpr size_t  kPieceCount = sizeof(kPieces) / sizeof(kPieces[0]);
    Draws             random(20261217);
    // This one keeps readings in 17 ways of standing apart at once.
    const std::string kMany = "\r#END;*//\r\\`\\'x$t$$;\n\\ENDROLLBACK/`['$t$#END'//*\rCOMMIT/*x;x/*--#/*]/$t$$t$[$t$";
    // Dense texts: every byte one where some reading may open or end a quote or a comment,
    // a word or a byte order mark now and then.
    const char        kDense[] = "'\"\\$[]`/*-#;\r\n";
    const char *const kSometimes[] = {"COMMIT", "END", "ROLLBACK", " ", "$t$", "x", ULN_ANALYZE_STMT_BOM};
    for (int sCase = -1; sCase < 40000; sCase++) {
        std::string sText = sCase < 0 ? kMany : "";
        if (sCase >= 20000) {
            for (uint32_t p = 8 + random(120); p > 0; p--) {
                sText += random(5) == 0 ? std::string(kSometimes[random(7)])
                                        : std::string(1, kDense[random(sizeof(kDense) - 1)]);
            }
        }
        // Most texts draw from a few pieces, so that openers meet their closers.
        const uint32_t sKinds = 3 + random(6);
        uint32_t       sFrom[9];
        for (uint32_t k = 0; k < sKinds; k++) {
            sFrom[k] = random(kPieceCount);
        }
        for (uint32_t p = sCase < 0 || sCase >= 20000 ? 0 : random(16); p > 0; p--) {
            sText += kPieces[random(3) == 0 ? random(kPieceCount) : sFrom[random(sKinds)]];
        }
        const ulnAnalyzeStmtStarts sUnion = everyReadingFinds(sText);
        const ulnAnalyzeStmtStarts sAll = startsOf(sText);
        ASSERT_EQ(sAll.mWords, sUnion.mWords) << sText;
        ASSERT_EQ(sAll.mMore, sUnion.mMore) << sText;
    }
}

// A long text whose readings stay apart to its end (every opener a reading may take,
// over and over) is read in one pass, whatever the number of readings it keeps apart.
TEST(ulnAnalyzeStmt, ALongTextOfManyReadingsIsReadInOnePass)
{
    std::string sText = "SELECT ";
    while (sText.size() < 200000) {
        sText += "'\\' [ ` # $$ /* // -- \r ; x /* ";
    }
    const ulnAnalyzeStmtStarts sStarts = startsOf(sText + "\n; COMMIT");
    EXPECT_TRUE(sStarts.mMore);
    EXPECT_EQ(sStarts.mWords & kCommit, kCommit);
    // A 100 KB query of markers, literals and ';' in them starts nothing.
    std::string sQuery = "SELECT x FROM ot WHERE x = :k";
    while (sQuery.size() < 100000) {
        sQuery += " OR note = 'end;' OR note = ':k' OR x = ?";
    }
    EXPECT_EQ(startsOf(sQuery + ";").mWords, 0u);
    EXPECT_FALSE(startsOf(sQuery + ";").mMore);
    // A second statement found at once, and a word only at the text's end, for some
    // readings or none: what it found changes up to the last word.
    const std::string sSecond = "SELECT 1; SELECT '\\' " + std::string(50000, 'x');
    EXPECT_EQ(asEveryReading(sSecond + "; END").mWords, kEnd);
    EXPECT_EQ(asEveryReading(sSecond + " END").mWords, 0u);
    EXPECT_EQ(asEveryReading(sSecond + "' ; ROLLBACK -- '; COMMIT").mWords, kRollback | kCommit);
    EXPECT_EQ(asEveryReading("SELECT 1; " + std::string(50000, ' ') + "COMMIT").mWords, kCommit);
}

// Texts of a piece repeated n times around the seams of the reading's keeping.
std::string repeated(const std::string &aPiece, int aCount)
{
    std::string sText;
    for (int i = 0; i < aCount; i++) {
        sText += aPiece;
    }
    return sText;
}

// Readings in block comments of every depth: where comments nest, a comment opened n
// times closes after n closers, whatever n; a closer more begins a statement, one fewer
// leaves the word in the comment. Where they do not nest, the first closer ends it. Some readings stand a comment deeper than others (the
// comment opened inside a literal that a backslash escapes to some), and readings take a
// "/*/" as an opener or a closer by where they stand.
TEST(ulnAnalyzeStmt, BlockCommentsOfAnyDepthCloseAsEveryReadingClosesThem)
{
    for (int sDepth : {1, 2, 127, 128, 129, 254, 255, 256, 257, 258, 511, 1000}) {
        for (int sClosers : {sDepth - 1, sDepth, sDepth + 1}) {
            const std::string sText = repeated("/*", sDepth) + repeated("*/", sClosers) + "COMMIT";
            SCOPED_TRACE("depth " + std::to_string(sDepth) + ", closers " + std::to_string(sClosers));
            EXPECT_EQ(asEveryReading(sText).mWords, sClosers == sDepth || sClosers == 1 ? kCommit : 0u);
            asEveryReading("SELECT '\\' /* ' ; " + repeated("/* ", sDepth) + repeated("*/ ", sClosers) + "; END");
            asEveryReading("-- x\r/*" + repeated("/*/", sDepth) + repeated("*/", sClosers) + " ROLLBACK");
        }
    }
    // Depths that part and meet: every reading's depth moves at each opener and closer.
    Draws random(20261218);
    const char *const kPieces[] = {"/*", "/*", "*/", "/", "*", " ", "'", "\\", "#", "\n", ";COMMIT", "\r", "--"};
    for (int sCase = 0; sCase < 300; sCase++) {
        std::string sText;
        for (uint32_t p = 20 + random(600); p > 0; p--) {
            sText += kPieces[random(sizeof(kPieces) / sizeof(kPieces[0]))];
        }
        asEveryReading(sText);
    }
}

// Readings in dollar quotes of many tags: a tag held open by some readings while others
// open and close hundreds of others, tags used again, and many tags held at once by
// readings that went different ways.
TEST(ulnAnalyzeStmt, DollarQuotesOfManyTagsEndAsEveryReadingEndsThem)
{
    for (int sTags : {1, 2, 127, 128, 129, 254, 255, 256, 257, 300, 600}) {
        SCOPED_TRACE(std::to_string(sTags) + " tags");
        // Each tag opened and closed in turn, then one held open over a literal where
        // backslashes escape or not.
        std::string sText = "SELECT ";
        for (int t = 1; t <= sTags; t++) {
            const std::string sTag = "$t" + std::to_string(t) + "$";
            sText += (t > 1 ? "||" : "") + sTag + "a" + sTag;
        }
        const ulnAnalyzeStmtStarts sStarts = asEveryReading(sText + ", '\\', $X$ ' $Y$a$Y$ /* $X$; COMMIT");
        EXPECT_EQ(sStarts.mWords, kCommit);
        EXPECT_TRUE(sStarts.mMore);
        // The tags opened and closed while $X$ is held open by the readings the first
        // literal ends for.
        std::string sHeld = "SELECT '\\', $X$ ' ";
        for (int t = 1; t <= sTags; t++) {
            const std::string sTag = "$t" + std::to_string(t % 7 == 0 ? 1 : t) + "$";
            sHeld += sTag + " ; END " + sTag + " ";
        }
        EXPECT_EQ(asEveryReading(sHeld + "' $X$; COMMIT").mWords, kCommit | kEnd);
    }
    // Many tags held at once: readings part at quotes, names and comments between tags of
    // 300 names, few of which meet their closer soon.
    Draws random(4242);
    const char *const kParting[] = {"'", "\\", "[", "]", "`", "#", "\n", "\r", "/*", "*/", "--", ";", " COMMIT"};
    for (int sCase = 0; sCase < 200; sCase++) {
        std::string sText;
        for (uint32_t p = 50 + random(800); p > 0; p--) {
            sText += random(3) == 0 ? "$t" + std::to_string(random(300)) + "$"
                                    : std::string(kParting[random(sizeof(kParting) / sizeof(kParting[0]))]);
        }
        asEveryReading(sText);
    }
}

// A byte order mark is white space where a statement may begin in every reading, whichever
// of its bytes the reading resumes at as one after the readings stood apart: readings part
// ways and meet again a few bytes to a few times kCountEvery bytes before the mark, so
// that the reading goes on as one at every byte around it.
TEST(ulnAnalyzeStmt, AByteOrderMarkIsWhiteSpaceWhereverTheReadingsMeetAroundIt)
{
    for (int k = 0; k <= 50; k++) {
        SCOPED_TRACE(std::to_string(k) + " bytes between");
        // Block comments that nest or not, a line comment in one of them: every reading
        // stands at the text's start again after the newline.
        EXPECT_EQ(asEveryReading("/* /* */ -- " + repeated("*", k) + " */\n" ULN_ANALYZE_STMT_BOM "COMMIT").mWords,
                  kCommit);
        EXPECT_EQ(asEveryReading("/* /* */ -- " + repeated("*", k) + " */\n" ULN_ANALYZE_STMT_BOM ULN_ANALYZE_STMT_BOM
                                 " " ULN_ANALYZE_STMT_BOM "ROLLBACK")
                      .mWords,
                  kRollback);
        // A carriage return ends the line comment for some readings, the newline for all.
        EXPECT_EQ(asEveryReading("SELECT 1; -- x\r" + repeated("-", k) + "\n" ULN_ANALYZE_STMT_BOM "END").mWords, kEnd);
        // Quoted names and '#' comments part the readings for a few bytes.
        EXPECT_EQ(asEveryReading("SELECT [" + repeated("x", k) + "];" ULN_ANALYZE_STMT_BOM "COMMIT").mWords, kCommit);
        EXPECT_EQ(asEveryReading("SELECT 1 #" + repeated("#", k) + "\n;" ULN_ANALYZE_STMT_BOM "COMMIT").mWords, kCommit);
        // The mark right where the readings meet, or where some are still apart.
        asEveryReading("SELECT '\\' " + repeated("'", k) + ";" ULN_ANALYZE_STMT_BOM "COMMIT '");
        asEveryReading("/*" + repeated("/*", k % 5) + repeated("*/", k) + ULN_ANALYZE_STMT_BOM "END");
        // A mark inside a statement is nothing.
        EXPECT_EQ(asEveryReading("SELECT [" + repeated("x", k) + "] " ULN_ANALYZE_STMT_BOM "COMMIT").mWords, 0u);
    }
}

// A long text dense in the bytes where readings part, with words now and then, and one
// with plain stretches between dense ones, so that the reading goes from reading as one
// to apart and back: every way finds what each reading finds.
TEST(ulnAnalyzeStmt, ALongDenseTextIsReadAsEveryReadingReadsIt)
{
    const char        kDense[] = "'\"\\$[]`/*-#;\r\nxyz";
    const char *const kSometimes[] = {"COMMIT", "END", "ROLLBACK", " ", "$t$", "$x$", ULN_ANALYZE_STMT_BOM};
    Draws             random(117);
    // Cases 4 and on hold plain stretches between dense ones, so that the reading goes from
    // the one to the other and back, and may stand together between them.
    for (int sCase = 0; sCase < 8; sCase++) {
        std::string sText = sCase % 2 == 0 ? "SELECT 'x\\', length('" : "";
        while (sText.size() < 40000) {
            if (sCase >= 4 && random(200) == 0) {
                sText += std::string(300 + random(3000), random(2) == 0 ? 'x' : ' ');
            }
            sText += random(40) == 0 ? std::string(kSometimes[random(7)]) : std::string(1, kDense[random(sizeof(kDense) - 1)]);
        }
        SCOPED_TRACE(sCase);
        asEveryReading(sText);
    }
}

// Whether a server may read a second statement in a text: a ';' that only ends the one
// statement, or stands in quotes and comments every server reads alike, is none.
TEST(ulnAnalyzeStmt, ATextHoldsMoreThanOneStatementOnlyWhereAServerMayReadOne)
{
    struct Case {
        const char *mText;
        bool        mMore;
    };
    const Case sCases[] = {
        {"SELECT 1", false},
        {"SELECT 1;", false},
        {"SELECT 1 ; ;\n\t", false},
        {"SELECT 1; -- the end\n/* really */", false},
        {"SELECT ';' FROM t WHERE a = \"x;y\" -- ; SELECT 2", false},
        {"SELECT 1 /* ; INSERT INTO t VALUES (1) */", false},
        {"SELECT 1; INSERT INTO ot VALUES (7) RETURNING x", true},
        {"SELECT 1;SELECT 2", true},
        {"SELECT 1; (SELECT 2)", true},
        {"SELECT 1; 'x'", true},
        // A comment after the ';' another server may end elsewhere, or a text it may
        // quote otherwise.
        {"SELECT 1; // c\n", true},
        {"SELECT 1; -- c\rINSERT INTO t VALUES (1)\n", true},
        {"SELECT 1 -- c\r; INSERT INTO t VALUES (1)\n", true},
        {"SELECT 1 /* a /* b */ ; COMMIT */", true},
        {"SELECT 'x\\'; INSERT INTO t VALUES (1) --'", true},
        {"SELECT [a;b] FROM t", true},  // a server without bracketed names reads two
        {"", false},
    };
    for (const Case &sCase : sCases) {
        EXPECT_EQ(asEveryReading(sCase.mText).mMore, sCase.mMore) << sCase.mText;
        std::vector<char> sText(sCase.mText, sCase.mText + strlen(sCase.mText));
        EXPECT_EQ(ulnAnalyzeStmtReadStarts(sText.data(), (int32_t)sText.size(), nullptr, 0).mMore, sCase.mMore) << sCase.mText;
    }
    EXPECT_FALSE(ulnAnalyzeStmtReadStarts(nullptr, 5, nullptr, 0).mMore);
    // The length bounds the scan.
    EXPECT_FALSE(ulnAnalyzeStmtReadStarts("SELECT 1; SELECT 2", 9, nullptr, 0).mMore);
}

}  // namespace
