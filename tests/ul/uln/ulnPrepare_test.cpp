// SQLPrepare against the SQL-executing test server over a real connect: what the server
// answers fills the statement, a deferred prepare sends nothing, a refused prepare leaves
// the statement unprepared with the server's diagnostic, the cursor downgrades and the
// keyset form's fallback.
#include "ul/uln/ulnPrepare.h"

#include "ul/uln/ulnDescribe.h"
#include "ul/uln/ulnExecute.h"

#include <gtest/gtest.h>

#include <string>

#include "uln_test_sql_session.h"

namespace {

using zeph::test::SqlSessionTest;
namespace sql = zeph::test::sql;

// The tests work on the statement, connection and server that SqlSessionTest supplies. Each one
// prepares a text, then checks two sides: the fields the client filled in on mStmt, and the
// server's count of operations received, which shows whether anything was sent at all.
class Prepare : public SqlSessionTest {};

// The rows run in order on one statement, so each pass also checks that the previous answer was
// replaced. After the SELECT leaves two columns and state S3, the DELETE has to bring the column
// count back to 0 and the state back to S2.
TEST_F(Prepare, KeepsTheServersAnswer)
{
    struct Case {
        const char *mSql;
        uint16_t    mParams;
        uint16_t    mResultSets;
        uint32_t    mResultKind;
        int16_t     mState;
        uint16_t    mColumns;
    } const kCases[] = {
        {"INSERT INTO t VALUES (?, ?)", 2, 0, ULN_STMT_RESULT_KIND_NONE, ULN_S_S2, 0},
        {"UPDATE t SET b = ? WHERE a = ?", 2, 0, ULN_STMT_RESULT_KIND_NONE, ULN_S_S2, 0},
        {"SELECT a, b FROM t WHERE a > ?", 1, 1, ULN_STMT_RESULT_KIND_RESULTSET, ULN_S_S3, 2},
        {"DELETE FROM t", 0, 0, ULN_STMT_RESULT_KIND_NONE, ULN_S_S2, 0},
    };
    // Zero marks the first pass, when there is no earlier id or cache to compare with. This works
    // because the loop also expects each server id to be non-zero.
    uint32_t     sLastId = 0;
    ulnLobCache *sLobCache = nullptr;
    for (const Case &sCase : kCases) {
        ASSERT_EQ(prepare(mStmt, sCase.mSql), SQL_SUCCESS) << sCase.mSql << ": " << diag(mStmt);
        EXPECT_EQ(mStmt->mIsPrepared, 1) << sCase.mSql;
        EXPECT_NE(mStmt->mStatementID, 0u) << sCase.mSql;
        EXPECT_EQ(mStmt->mParamCount, sCase.mParams) << sCase.mSql;
        EXPECT_EQ(mStmt->mResultSetCount, sCase.mResultSets) << sCase.mSql;
        EXPECT_EQ(mStmt->mResultKind, sCase.mResultKind) << sCase.mSql;
        EXPECT_EQ(ULN_OBJ_GET_STATE(mStmt), sCase.mState) << sCase.mSql;
        EXPECT_EQ(ulnStmtGetColumnCount(mStmt), sCase.mColumns) << sCase.mSql;
        // The expected flag is derived from the column count, as the SELECT is the one row here
        // that returns columns.
        EXPECT_EQ(mStmt->mIsSelect, sCase.mColumns != 0 ? 1 : 0) << sCase.mSql;
        // Fetched LOB values have a cache to go to, kept across re-prepares.
        ASSERT_NE(mStmt->mLobCache, nullptr) << sCase.mSql;
        if (sLastId != 0) {
            EXPECT_EQ(mStmt->mLobCache, sLobCache) << sCase.mSql;
        }
        sLobCache = mStmt->mLobCache;
        // A re-prepare is the same server statement with a new text.
        if (sLastId != 0) {
            EXPECT_EQ(mStmt->mStatementID, sLastId) << sCase.mSql;
        }
        sLastId = mStmt->mStatementID;
    }
    // One exchange each: Prepare and ColumnInfoGet in one message.
    EXPECT_EQ(mServer->opCount(sql::kOpPrepare), 4u);
    EXPECT_EQ(mServer->opCount(sql::kOpColumnInfoGet), 4u);
}

// The refused calls come first, while the statement is fresh, so that a Prepare count of 0 and
// state S1 can be checked after all of them. The call that succeeds changes both and has to stay
// last.
TEST_F(Prepare, RefusesBadArgumentsWithoutSendingAnything)
{
    EXPECT_EQ(ulnPrepare(mStmt, nullptr, SQL_NTS, nullptr), SQL_ERROR);
    EXPECT_EQ(diag(mStmt), "HY009 Invalid use of null pointer.");
    char sText[] = "SELECT 1";
    EXPECT_EQ(ulnPrepare(mStmt, sText, 0, nullptr), SQL_ERROR);
    EXPECT_EQ(diag(mStmt), "HY090 Invalid string or buffer length : 0.");
    // SQL_NTS is itself a negative length (-3), so the check cannot simply refuse whatever is
    // below zero. -7 stands for the negative values that have no such meaning.
    EXPECT_EQ(ulnPrepare(mStmt, sText, -7, nullptr), SQL_ERROR);
    EXPECT_EQ(diag(mStmt), "HY090 Invalid string or buffer length : -7.");
    EXPECT_EQ(mServer->opCount(sql::kOpPrepare), 0u);
    EXPECT_EQ(ULN_OBJ_GET_STATE(mStmt), ULN_S_S1);
    // An explicit length takes that many bytes only.
    char sLonger[] = "SELECT a FROM t garbage";
    // The first 15 bytes are "SELECT a FROM t", which ends right after the table name and leaves "
    // garbage" unread.
    ASSERT_EQ(ulnPrepare(mStmt, sLonger, 15, nullptr), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(ulnStmtGetColumnCount(mStmt), 1);
}

TEST_F(Prepare, ASyntaxErrorComesBackWithTheServersDiagnostic)
{
    EXPECT_EQ(prepare(mStmt, "SELEC a FROM t"), SQL_ERROR);
    std::string sDiag = diag(mStmt);
    // Six characters are the five of the SQLSTATE and the blank after it. The rest of the message
    // is left out of the comparison, so the server's wording may change.
    EXPECT_EQ(sDiag.substr(0, 6), "42000 ") << sDiag;
    EXPECT_EQ(ULN_OBJ_GET_STATE(mStmt), ULN_S_S1);
    EXPECT_EQ(mStmt->mIsPrepared, 0);
}

// A failed re-prepare must not leave the earlier statement executable.
TEST_F(Prepare, AFailedRePrepareLeavesTheStatementUnprepared)
{
    // The first prepare has to succeed and reach S2. Otherwise the S1 and the cleared flag at the
    // end could simply be the state of a statement that was never prepared.
    ASSERT_EQ(prepare(mStmt, "DELETE FROM t"), SQL_SUCCESS) << diag(mStmt);
    ASSERT_EQ(ULN_OBJ_GET_STATE(mStmt), ULN_S_S2);
    // This text is well formed and names a missing table, so the refusal is 42S02 and not the
    // 42000 of a syntax error.
    EXPECT_EQ(prepare(mStmt, "DELETE FROM no_such_table"), SQL_ERROR);
    EXPECT_EQ(diag(mStmt).substr(0, 6), "42S02 ") << diag(mStmt);
    EXPECT_EQ(mStmt->mIsPrepared, 0);
    EXPECT_EQ(ULN_OBJ_GET_STATE(mStmt), ULN_S_S1);
}

// The text is deliberately not valid SQL. SQL_SUCCESS is possible only because nobody has parsed
// it yet, and any early trip to the server would show up as an error here.
TEST_F(Prepare, ADeferredPrepareSendsNothing)
{
    mStmt->mAttrDeferPrepares = 1;
    ASSERT_EQ(prepare(mStmt, "SELEC nonsense"), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(mServer->opCount(sql::kOpPrepare), 0u);
    // "SELEC nonsense" is 5 + 1 + 8 = 14 bytes, so the stored length does not count the
    // terminator.
    EXPECT_EQ(mStmt->mDeferredQstrLen, 14);
    EXPECT_STREQ(mStmt->mDeferredQstr, "SELEC nonsense");
    // The state is S2 and not S3, because no answer has yet told the client of a result set.
    EXPECT_EQ(ULN_OBJ_GET_STATE(mStmt), ULN_S_S2);
}

// DEFER_PREPARES 0 reads the reply inside the core; 255 (the default) leaves it to the
// call's finalisation. Both are one exchange.
TEST_F(Prepare, EveryDeferModeOtherThanOneIsOneExchange)
{
    for (uint8_t sDefer : {0, 255}) {
        mStmt->mAttrDeferPrepares = sDefer;
        // The server's counter keeps running across both passes, so each pass compares with its
        // own starting value and not with a fixed number.
        uint32_t sBefore = mServer->opCount(sql::kOpPrepare);
        ASSERT_EQ(prepare(mStmt, "SELECT b FROM t"), SQL_SUCCESS) << diag(mStmt);
        EXPECT_EQ(mServer->opCount(sql::kOpPrepare), sBefore + 1) << (int)sDefer;
        EXPECT_EQ(mStmt->mResultSetCount, 1) << (int)sDefer;
        EXPECT_EQ(ULN_OBJ_GET_STATE(mStmt), ULN_S_S3) << (int)sDefer;
    }
}

TEST_F(Prepare, CursorAttributesAreBroughtInLineForASelect)
{
    // Each row gives the attributes as the application set them, then as they must stand after the
    // prepare. One row may change several: the insensitive keyset becomes static and its ROWVER
    // concurrency becomes read-only, yet only the first warning text is compared.
    struct Case {
        const char *mWhat;
        uint32_t    mScrollable, mType, mSensitivity, mConcurrency;
        uint32_t    mWantType, mWantSensitivity, mWantConcurrency;
        const char *mWarning;  // the first 01S02 text, "" for none
    } const kCases[] = {
        {"non-scrollable static", SQL_NONSCROLLABLE, SQL_CURSOR_STATIC, SQL_INSENSITIVE, SQL_CONCUR_READ_ONLY,
         SQL_CURSOR_FORWARD_ONLY, SQL_INSENSITIVE, SQL_CONCUR_READ_ONLY,
         "01S02 Option value changed. SQL_ATTR_CURSOR_TYPE downgraded to SQL_CURSOR_FORWARD_ONLY."},
        {"forward-only sensitive", SQL_NONSCROLLABLE, SQL_CURSOR_FORWARD_ONLY, SQL_SENSITIVE, SQL_CONCUR_READ_ONLY,
         SQL_CURSOR_FORWARD_ONLY, SQL_INSENSITIVE, SQL_CONCUR_READ_ONLY,
         "01S02 Option value changed. SQL_ATTR_CURSOR_SENSITIVITY changed to SQL_INSENSITIVE."},
        {"static with lock", SQL_SCROLLABLE, SQL_CURSOR_STATIC, SQL_INSENSITIVE, SQL_CONCUR_LOCK, SQL_CURSOR_STATIC,
         SQL_INSENSITIVE, SQL_CONCUR_READ_ONLY,
         "01S02 Option value changed. SQL_ATTR_CONCURRENCY changed to SQL_CONCUR_READ_ONLY."},
        {"scrollable insensitive keyset", SQL_SCROLLABLE, SQL_CURSOR_KEYSET_DRIVEN, SQL_INSENSITIVE,
         SQL_CONCUR_ROWVER, SQL_CURSOR_STATIC, SQL_INSENSITIVE, SQL_CONCUR_READ_ONLY,
         "01S02 Option value changed. SQL_ATTR_CURSOR_TYPE downgraded to SQL_CURSOR_STATIC."},
        {"forward-only read-only", SQL_NONSCROLLABLE, SQL_CURSOR_FORWARD_ONLY, SQL_INSENSITIVE,
         SQL_CONCUR_READ_ONLY, SQL_CURSOR_FORWARD_ONLY, SQL_INSENSITIVE, SQL_CONCUR_READ_ONLY, ""},
    };
    for (const Case &sCase : kCases) {
        // All four attributes are set again in every pass, because the previous prepare may have
        // rewritten them on this same statement.
        mStmt->mCursor.mScrollable = sCase.mScrollable;
        mStmt->mCursor.mType = sCase.mType;
        mStmt->mCursor.mSensitivity = sCase.mSensitivity;
        mStmt->mCursor.mConcurrency = sCase.mConcurrency;
        int16_t sRc = prepare(mStmt, "SELECT a FROM t");
        // An empty warning text selects plain SQL_SUCCESS; any other text means the change must be
        // reported through SQL_SUCCESS_WITH_INFO.
        EXPECT_EQ(sRc, sCase.mWarning[0] != '\0' ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS) << sCase.mWhat;
        // The last row expects no text although the four before it warned on the same statement,
        // so this also checks that a new prepare drops the old records.
        EXPECT_EQ(diag(mStmt), sCase.mWarning) << sCase.mWhat;
        EXPECT_EQ(mStmt->mCursor.mType, sCase.mWantType) << sCase.mWhat;
        EXPECT_EQ(mStmt->mCursor.mSensitivity, sCase.mWantSensitivity) << sCase.mWhat;
        EXPECT_EQ(mStmt->mCursor.mConcurrency, sCase.mWantConcurrency) << sCase.mWhat;
    }
    // Only a SELECT is looked at.
    mStmt->mCursor.mScrollable = SQL_NONSCROLLABLE;
    // This is the pair that the first row of the table sees downgraded to forward-only for a
    // SELECT. For the DELETE it must stay as set and give no warning.
    mStmt->mCursor.mType = SQL_CURSOR_STATIC;
    EXPECT_EQ(prepare(mStmt, "DELETE FROM t"), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(mStmt->mCursor.mType, (uint32_t)SQL_CURSOR_STATIC);
}

TEST_F(Prepare, AutocommitTurnsCursorHoldOffForASelectOnly)
{
    // Cursor hold is dropped only under autocommit here, so the test first makes sure that the
    // session starts with it on.
    ASSERT_EQ(mDbc->mAutoCommit, 1);
    mStmt->mCursor.mHold = 1;
    // The INSERT goes first because it must leave mHold at 1, and the SELECT after it then meets
    // the same setting and turns it off.
    EXPECT_EQ(prepare(mStmt, "INSERT INTO t VALUES (9, 'x')"), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(mStmt->mCursor.mHold, 1u);
    EXPECT_EQ(prepare(mStmt, "SELECT a FROM t"), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(diag(mStmt), "01S02 Option value changed. SQL_ATTR_CURSOR_HOLD changed to SQL_CURSOR_HOLD_OFF.");
    EXPECT_EQ(mStmt->mCursor.mHold, 0u);
}

// A join has no single row id: the keyset form is refused, read at once, and the cursor
// falls back to static with one warning and none of the refusal's records.
TEST_F(Prepare, ARefusedKeysetFormFallsBackToStatic)
{
    // Sensitivity matters in this setup. An insensitive keyset is downgraded with the very same
    // warning even for a one-table SELECT, so the text alone does not show that the keyset form
    // was tried; the count of two prepares further down does.
    mStmt->mCursor.mScrollable = SQL_SCROLLABLE;
    mStmt->mCursor.mType = SQL_CURSOR_KEYSET_DRIVEN;
    mStmt->mCursor.mSensitivity = SQL_SENSITIVE;
    mStmt->mCursor.mConcurrency = SQL_CONCUR_READ_ONLY;
    EXPECT_EQ(prepare(mStmt, "SELECT x.a, y.b FROM t x, t y"), SQL_SUCCESS_WITH_INFO) << diag(mStmt);
    // Type and sensitivity both change in the fallback, but only the type is reported, hence one
    // record and not two.
    EXPECT_EQ(diagCount(mStmt), 1);
    EXPECT_EQ(diag(mStmt), "01S02 Option value changed. SQL_ATTR_CURSOR_TYPE downgraded to SQL_CURSOR_STATIC.");
    EXPECT_EQ(mStmt->mCursor.mType, (uint32_t)SQL_CURSOR_STATIC);
    EXPECT_EQ(mStmt->mCursor.mSensitivity, (uint32_t)SQL_INSENSITIVE);
    EXPECT_EQ(mStmt->mCursor.mConcurrency, (uint32_t)SQL_CONCUR_READ_ONLY);
    // Two exchanges: the refused _PROWID form, then the application's text.
    EXPECT_EQ(mServer->opCount(sql::kOpPrepare), 2u);
    EXPECT_EQ(mStmt->mIsPrepared, 1);
    // Two columns are x.a and y.b, so nothing of the refused form's row id remains in the result.
    EXPECT_EQ(ulnStmtGetColumnCount(mStmt), 2);
    EXPECT_EQ(ULN_OBJ_GET_STATE(mStmt), ULN_S_S3);
}

// A client set (UTF-8) wider than the database's (US7ASCII, the server's answer): SQL text the database set cannot hold fails
// on every road to the server, before anything is sent, instead of turning a character
// into "?" (a parameter marker) or into its nearest letter.
class PrepareStrictText : public SqlSessionTest {
protected:
    // This fixes the client's side of the mismatch through the connection string; configure()
    // fixes the database's side.
    std::string connectKeywords() const override { return "NLS_USE=UTF8"; }
    // With US7ASCII as the server's answer, any character outside the 7-bit range has no
    // counterpart in the database set.
    void configure(zeph::test::SqlServerConfig &aConfig) const override { aConfig.mAnswers[20] = "US7ASCII"; }
};

// Five paths times three texts make 15 runs. Each gets a fresh statement, so that cursor
// attributes, a deferred text or diagnostics from one run cannot influence the next.
TEST_F(PrepareStrictText, TextTheDatabaseSetCannotHoldIsRefusedOnEveryPath)
{
    enum Path { kPrepare, kDirect, kDeferred, kKeyset, kNcharLiteral };
    const struct {
        Path        mPath;
        const char *mName;
    } kPaths[] = {{kPrepare, "prepare"}, {kDirect, "direct"}, {kDeferred, "deferred prepare"},
                  {kKeyset, "keyset"},   {kNcharLiteral, "N-literal mode"}};
    // The first text holds a lone 0xB0, which is not valid UTF-8 by itself. The other two hold
    // well-formed characters of two and three bytes: an accented e, whose nearest letter would be
    // a plain "e", and a left double quotation mark.
    const char *const kTexts[] = {"SELECT 1 FROM t WHERE 1 = \xB0", "SELECT '\xC3\xA9' FROM t",
                                  "SELECT b FROM t WHERE b = '\xE2\x80\x9C'"};
    for (const auto &sPath : kPaths) {
        for (const char *sText : kTexts) {
            ulnStmt *sStmt = newStatement();
            // This switch belongs to the connection and outlives the statement, so every pass sets
            // it one way or the other. Setting it only for its own path would leave it on for
            // later runs.
            mDbc->mNlsNcharLiteralReplace = sPath.mPath == kNcharLiteral ? 1 : 0;
            if (sPath.mPath == kKeyset) {
                sStmt->mCursor.mScrollable = SQL_SCROLLABLE;
                sStmt->mCursor.mType = SQL_CURSOR_KEYSET_DRIVEN;
                sStmt->mCursor.mSensitivity = SQL_SENSITIVE;
            }
            sStmt->mAttrDeferPrepares = sPath.mPath == kDeferred ? 1 : 0;
            // Both prepare operations are added up so that a text sent by either one is noticed.
            // The sum is taken before the call, as the counters run on through all the passes.
            uint32_t sSent = mServer->opCount(sql::kOpPrepare) + mServer->opCount(sql::kOpPrepareByCID);
            int16_t  sRc = SQL_SUCCESS;
            if (sPath.mPath == kDirect) {
                sRc = ulnExecDirect(sStmt, const_cast<char *>(sText), SQL_NTS);
            } else {
                sRc = prepare(sStmt, sText);
                // A deferred prepare only stores the text and therefore succeeds even here. The
                // refusal is due when ulnExecute has to send it, so that call's result replaces
                // the first one.
                if (sPath.mPath == kDeferred) {
                    EXPECT_EQ(sRc, SQL_SUCCESS) << diag(sStmt);
                    sRc = ulnExecute(sStmt);
                }
            }
            EXPECT_EQ(sRc, SQL_ERROR) << sPath.mName << ": " << sText;
            EXPECT_EQ(diag(sStmt).substr(0, 6), "S1090 ") << sPath.mName << ": " << diag(sStmt);
            EXPECT_EQ(mServer->opCount(sql::kOpPrepare) + mServer->opCount(sql::kOpPrepareByCID), sSent)
                << sPath.mName << ": " << sText;
            EXPECT_EQ(sStmt->mIsPrepared, 0) << sPath.mName;
            // The handle must still be free to release after the refusal, and releasing it keeps
            // the runs from piling up statements on the connection.
            EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
        }
    }
    // Text the database set holds still goes through.
    mDbc->mNlsNcharLiteralReplace = 0;
    // This runs after all the refusals on the same connection, so it also shows that they did not
    // disturb it. The single "?" is a real marker and must be counted as one parameter.
    EXPECT_EQ(prepare(mStmt, "SELECT b FROM t WHERE a = ?"), SQL_SUCCESS) << diag(mStmt);
    int16_t sParams = 0;
    EXPECT_EQ(ulnNumParams(mStmt, &sParams), SQL_SUCCESS);
    EXPECT_EQ(sParams, 1);
}

}  // namespace
