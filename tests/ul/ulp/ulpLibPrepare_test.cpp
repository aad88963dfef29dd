// Dynamic SQL and cursors end to end through ulpDoEmsql against the SQL test server:
// named statements, cursors as a table of states, the fetch orientations of a scrollable
// cursor, the hold flag over a commit, re-declarations, the SQLDA describes and the array
// size statement.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cm/cmp/cmp.h"
#include "support/zephsrv/zephsrv_sqlite_rows.h"
#include "ulp_test_server.h"

namespace {

using zeph::test::esqlConnect;
using zeph::test::EsqlResult;
using zeph::test::esqlRun;
using zeph::test::EsqlStatement;
using zeph::test::esqlVar;

// In decimal this is -589857 and kNoStmt is -589858, which is how a failed comparison prints them.
// Both are far from the plain -1 other errors give, so a test can tell a missing name from a
// cursor or statement that exists in the wrong state.
constexpr int32_t kNoCursor = -0x90021;  // "The cursor does not exist."
// One code covers several errors, so tests that expect it for a bad SQLDA or a bad array size may
// also compare the message to know which error they got.
constexpr int32_t kNoStmt = -0x90022;    // "The statement does not exist." and the SQLDA errors

// The helpers build a fresh EsqlStatement on each call and return its result without asserting
// anything, so each test decides whether a failure ends it (ASSERT, for set-up steps) or is only
// reported (EXPECT).
class EsqlCursors : public zeph::test::EsqlConnectedTest {
protected:
    void configure(zeph::test::SqlServerConfig &aConfig) const override
    {
        // Expected values all over the tests rest on these rows. In r the id equals the row's
        // position when ordered by id, so absolute 4 is id 4 and the last row is 10. VARCHAR(10)
        // is why full-size targets have 11 bytes, one for the terminator. t has no key, so the
        // same value can be inserted repeatedly, and n holds a single NULL.
        aConfig.mInitSql = "CREATE TABLE t (a INTEGER);"
                           "CREATE TABLE r (id INTEGER PRIMARY KEY, v VARCHAR(10));"
                           "INSERT INTO r VALUES (1,'a'),(2,'b'),(3,'c'),(4,'d'),(5,'e'),(6,'f'),(7,'g'),(8,'h'),"
                           "(9,'i'),(10,'j');"
                           "CREATE TABLE n (x INTEGER); INSERT INTO n VALUES (NULL);";
    }

    // As generated code fills it: an insensitive cursor, the driver's default.
    EsqlResult prepare(const std::string &aName, const std::string &aText)
    {
        EsqlStatement sStmt(S_Prepare);
        sStmt.record().mCurSensitivity = SQL_INSENSITIVE;
        return sStmt.stmtName(aName).text(aText).run();
    }
    // DECLARE aCursor CURSOR FOR a statement name or (aText) a SELECT of its own.
    EsqlResult declare(const std::string &aCursor, const std::string &aStmtName, const std::string &aText = "",
                       uint32_t aScroll = 0, uint32_t aHold = 0)
    {
        EsqlStatement sStmt(S_DeclareCur);
        sStmt.curName(aCursor);
        // The statement name wins: aText is used only when aStmtName is empty. With a name the
        // cursor shares the node of that prepared statement; with a text it gets a node of its
        // own.
        if (!aStmtName.empty()) {
            sStmt.stmtName(aStmtName);
        } else {
            sStmt.text(aText);
        }
        sStmt.record().mIsScrollCur = aScroll;
        // 1 is SQL_INSENSITIVE in ODBC, the same sensitivity prepare() asks for.
        sStmt.record().mCurSensitivity = 1;
        sStmt.record().mCurWithHold = aHold;
        return sStmt.run();
    }
    // Passes no host variables, so a cursor whose SELECT has a parameter marker is opened through
    // an EsqlStatement of its own in the tests. Here it serves OPEN, CLOSE and CLOSE RELEASE.
    EsqlResult onCursor(uint32_t aKind, const std::string &aCursor)
    {
        EsqlStatement sStmt(aKind);
        return sStmt.curName(aCursor).run();
    }
    // FETCH into one integer target; the target reads -1 when nothing was written.
    EsqlResult fetch(const std::string &aCursor, int32_t *aId, uint16_t aOrientation = 0, int32_t aOption = 0)
    {
        *aId = -1;
        // No row of r has the id -1, so a target still at -1 proves that the fetch wrote nothing.
        // aOption carries the row number or offset and matters for the absolute (7) and relative
        // (6) orientations; orientation 0 is a plain fetch.
        EsqlStatement sStmt(S_Fetch);
        sStmt.curName(aCursor).option(aOption).host(esqlVar(aId, H_INT, ULP_HV_OUT, 4));
        sStmt.record().mFetchOrient = aOrientation;
        return sStmt.run();
    }
};

// The steps run in order on the one cursor c1, and each relies on the state the step before left
// behind, so inserting or moving a step changes what the later ones should expect.
TEST_F(EsqlCursors, ACursorMovesThroughItsStates)
{
    // Two failures are told apart. A name that is not declared, or was released, gives kNoCursor
    // with HY000, while a declared cursor that is not open gives -1 with HY010, the function
    // sequence error. CLOSE keeps the declaration, so OPEN works again after it; CLOSE RELEASE
    // removes it, so both OPEN and a further CLOSE fail.
    struct Step {
        const char *mWhat;
        uint32_t    mKind;
        int32_t     mSqlcode;
        const char *mSqlstate;
        int32_t     mId;  // the FETCH target afterwards
    } sSteps[] = {
        {"FETCH before DECLARE", S_Fetch, kNoCursor, "HY000", -1},
        {"DECLARE", S_DeclareCur, 0, "00000", -1},
        {"FETCH before OPEN", S_Fetch, -1, "HY010", -1},
        {"OPEN", S_Open, 0, "00000", -1},
        {"FETCH", S_Fetch, 0, "00000", 1},
        {"FETCH", S_Fetch, 0, "00000", 2},
        {"a second OPEN starts again", S_Open, 0, "00000", -1},
        {"FETCH", S_Fetch, 0, "00000", 1},
        {"CLOSE", S_Close, 0, "00000", -1},
        {"FETCH after CLOSE", S_Fetch, -1, "HY010", -1},
        {"OPEN after CLOSE", S_Open, 0, "00000", -1},
        {"FETCH", S_Fetch, 0, "00000", 1},
        {"CLOSE RELEASE", S_CloseRel, 0, "00000", -1},
        {"OPEN after CLOSE RELEASE", S_Open, kNoCursor, "HY000", -1},
        {"CLOSE after CLOSE RELEASE", S_Close, kNoCursor, "HY000", -1},
    };
    for (const Step &sStep : sSteps) {
        // Set afresh for every step, so OPEN, CLOSE and DECLARE, which have no target, compare
        // equal to the -1 in the table.
        int32_t    sId = -1;
        EsqlResult sResult;
        if (sStep.mKind == S_Fetch) {
            sResult = fetch("c1", &sId);
        } else if (sStep.mKind == S_DeclareCur) {
            sResult = declare("c1", "", "SELECT id FROM r ORDER BY id");
        } else {
            sResult = onCursor(sStep.mKind, "c1");
        }
        EXPECT_EQ(sResult.mSqlcode, sStep.mSqlcode) << sStep.mWhat << ": " << sResult.mMessage;
        EXPECT_EQ(sResult.mSqlstate, sStep.mSqlstate) << sStep.mWhat;
        EXPECT_EQ(sId, sStep.mId) << sStep.mWhat;
    }
}

TEST_F(EsqlCursors, AScrollableCursorFetchesByEveryOrientation)
{
    ASSERT_EQ(declare("sc", "", "SELECT id FROM r ORDER BY id", 1).mSqlcode, 0);
    ASSERT_EQ(onCursor(S_Open, "sc").mSqlcode, 0);
    // Each expected id follows from the position the previous step left. After absolute 4, two
    // rows back gives 2, the current row is 2 again, a plain fetch gives 3, and five rows on gives
    // 8. Absolute 11 lies past the ten rows, so it answers 100 and leaves the target at -1.
    struct Step {
        uint16_t mOrientation;
        int32_t  mOption;
        int32_t  mSqlcode;
        int32_t  mId;
    } sSteps[] = {
        {1, 0, 0, 1},     // first
        {3, 0, 0, 2},     // next
        {3, 0, 0, 3},
        {2, 0, 0, 2},     // prior
        {4, 0, 0, 10},    // last
        {7, 4, 0, 4},     // absolute 4
        {6, -2, 0, 2},    // two rows back
        {5, 0, 0, 2},     // the current row again
        {0, 0, 0, 3},     // a plain fetch moves on
        {6, 5, 0, 8},
        {7, 11, 100, -1},  // past the end
    };
    for (const Step &sStep : sSteps) {
        int32_t    sId = 0;
        EsqlResult sResult = fetch("sc", &sId, sStep.mOrientation, sStep.mOption);
        EXPECT_EQ(sResult.mSqlcode, sStep.mSqlcode)
            << "orientation " << sStep.mOrientation << " " << sStep.mOption << ": " << sResult.mMessage;
        EXPECT_EQ(sId, sStep.mId) << "orientation " << sStep.mOrientation << " " << sStep.mOption;
    }
}

TEST_F(EsqlCursors, NamedStatementsArePreparedOnceAndExecutedWithTheirHostVariables)
{
    // DECLARE STATEMENT registers the name without a text. Executing it therefore finds the
    // statement but fails with -1 and a message asking for a PREPARE, rather than with kNoStmt.
    EsqlStatement sDeclare(S_DeclareStmt);
    ASSERT_EQ(sDeclare.stmtName("ins").run().mSqlcode, 0);
    EsqlStatement sEarly(S_ExecDML);
    EsqlResult    sResult = sEarly.stmtName("ins").run();
    EXPECT_EQ(sResult.mSqlcode, -1);
    EXPECT_EQ(sResult.mMessage, "The statement must be prepared for execution. (Name:ins)");
    // No statement name is set here, and this is answered as a missing statement.
    sResult = esqlRun(S_Execute);
    EXPECT_EQ(sResult.mSqlcode, kNoStmt);

    ASSERT_EQ(prepare("ins", "INSERT INTO r VALUES (?, ?)").mSqlcode, 0);
    int32_t sIds[3] = {11, 12, 13};
    char    sValues[3][4] = {"x", "y", "z"};
    // sInsert keeps the addresses of sIds and sValues, not their contents, so the second run below
    // sends whatever the arrays hold by then. The array size 3 on both variables makes one execute
    // store three rows.
    EsqlStatement sInsert(S_ExecDML);
    sInsert.stmtName("ins")
        .host(esqlVar(sIds, H_INT, ULP_HV_IN, 4, nullptr, 3))
        .host(esqlVar(sValues, H_CHAR, ULP_HV_IN, 4, nullptr, 3));
    sResult = sInsert.run();
    ASSERT_EQ(sResult.mSqlcode, 0) << sResult.mMessage;
    EXPECT_EQ(sResult.mRowsProcessed, 3);
    // Again with the same variables: nothing is prepared again.
    uint32_t sPrepares = prepares();
    // Only the values change, in place. New ids are needed because id is the primary key and 11 to
    // 13 are already stored.
    sIds[0] = 14, sIds[1] = 15, sIds[2] = 16;
    sResult = sInsert.run();
    ASSERT_EQ(sResult.mSqlcode, 0) << sResult.mMessage;
    EXPECT_EQ(prepares(), sPrepares);
    // The same PREPARE again keeps the statement; another text prepares it anew.
    ASSERT_EQ(prepare("ins", "INSERT INTO r VALUES (?, ?)").mSqlcode, 0);
    // The counter is compared with the value taken before the second insert, so it covers that run
    // and the repeated PREPARE together. Only the changed text in the next PREPARE adds one.
    EXPECT_EQ(prepares(), sPrepares);
    ASSERT_EQ(prepare("ins", "DELETE FROM r WHERE id > ? AND v <> ?").mSqlcode, 0);
    EXPECT_EQ(prepares(), sPrepares + 1);
    int32_t sFrom = 10;
    char    sNot[4] = "q";
    EsqlStatement sDelete(S_ExecDML);
    sResult = sDelete.stmtName("ins")
                  .host(esqlVar(&sFrom, H_INT, ULP_HV_IN, 4))
                  .host(esqlVar(sNot, H_CHAR, ULP_HV_IN, 4))
                  .run();
    ASSERT_EQ(sResult.mSqlcode, 0) << sResult.mMessage;
    // The two inserts left ids 11 to 16 with the values x, y and z. All six are above 10 and
    // differ from q, so all six go and the original ten rows stay.
    EXPECT_EQ(sResult.mRowsProcessed, 6);

    // A name too long for a statement.
    const std::string sLongName(ULP_MAX_NAME_LEN + 1, 's');
    sResult = prepare(sLongName, "SELECT 1 FROM r");
    EXPECT_EQ(sResult.mSqlcode, -1);
    EXPECT_EQ(sResult.mMessage, "Statement name [" + sLongName + "] is too long. (max length is 50)");
    // The refused name must not leave a node behind in the connection's statement table.
    EXPECT_EQ(ulpLibStLookupStmt(&mConn->mStmtTab, sLongName.c_str()), nullptr);

    // A text too long for the runtime.
    sResult = prepare("big", "SELECT " + std::string(262143, ' ') + "1 FROM r");
    // The text has 7 + 262143 + 8 = 262158 characters, 14 more than 256k (262144). The padding is
    // blanks, so the length is the only thing wrong with the statement.
    EXPECT_EQ(sResult.mSqlcode, -1);
    EXPECT_EQ(sResult.mMessage, "The query statement is too long. It must be less than 256k.");
}

// EXECUTE of a prepared INSERT with FOR n ATOMIC counts every row it stored as succeeded;
// one whose second row has a key the table has stores nothing and counts none.
TEST_F(EsqlCursors, AnAtomicExecuteCountsEveryStoredRow)
{
    ASSERT_EQ(prepare("atomic", "INSERT INTO r VALUES (?, ?)").mSqlcode, 0);
    // The cases depend on their order. The first stores 11, 12 and 13. In the second, key 2 is
    // already in r, so key 21 before it must not be stored either, and the rows past 10 are still
    // those of the first case.
    const struct {
        int32_t mKeys[3];
        int32_t mSqlcode;  // 0, or not 0
        int32_t mSucceeded;
        std::vector<std::string> mStored;  // r's rows past 10
    } kCases[] = {
        {{11, 12, 13}, 0, 3, {"11", "12", "13"}},
        {{21, 2, 23}, -1, 0, {"11", "12", "13"}},
    };
    for (const auto &sCase : kCases) {
        SCOPED_TRACE(sCase.mKeys[0]);
        int32_t       sIds[3] = {sCase.mKeys[0], sCase.mKeys[1], sCase.mKeys[2]};
        char          sValues[3][4] = {"x", "y", "z"};
        EsqlStatement sExecute(S_ExecDML);
        sExecute.stmtName("atomic")
            .host(esqlVar(sIds, H_INT, ULP_HV_IN, 4, nullptr, 3))
            .host(esqlVar(sValues, H_CHAR, ULP_HV_IN, 4, nullptr, 3))
            .iters(3);
        // The flag is set on the record directly, on top of the FOR count given by iters(3).
        sExecute.record().mIsAtomic = 1;
        EsqlResult sResult = sExecute.run();
        // Only success against failure is compared; the -1 in the table stands for any nonzero
        // code.
        EXPECT_EQ(sResult.mSqlcode == 0, sCase.mSqlcode == 0) << sResult.mMessage;
        EXPECT_EQ(sResult.mRowsSucceeded, sCase.mSucceeded);
        // Reads the rows from the server's database by its path instead of through the connection
        // under test, so the check does not depend on the counts the runtime reports.
        EXPECT_EQ(zeph::test::sqliteRows(mServer->databasePath(), "SELECT id FROM r WHERE id > 10 ORDER BY id"), sCase.mStored);
    }
}

// A prepared statement serves one cursor name at a time. Each DECLARE for s moves its node to the
// new name, and the name it had before stops being a cursor.
TEST_F(EsqlCursors, ACursorForAStatementMovesToANewNameAndReleasingItKeepsTheStatement)
{
    ASSERT_EQ(prepare("s", "SELECT id FROM r WHERE id > ? ORDER BY id").mSqlcode, 0);
    ASSERT_EQ(declare("c1", "s").mSqlcode, 0);
    ASSERT_EQ(declare("c2", "s").mSqlcode, 0);  // s leaves c1
    int32_t       sFrom = 7;
    EsqlStatement sOpen1(S_Open);
    // c1 was declared successfully, yet the later DECLARE of c2 took the statement away from it,
    // so OPEN answers as for a name never declared.
    EXPECT_EQ(sOpen1.curName("c1").host(esqlVar(&sFrom, H_INT, ULP_HV_IN, 4)).run().mSqlcode, kNoCursor);
    EsqlStatement sOpen2(S_Open);
    ASSERT_EQ(sOpen2.curName("c2").host(esqlVar(&sFrom, H_INT, ULP_HV_IN, 4)).run().mSqlcode, 0);
    int32_t sId = 0;
    EXPECT_EQ(fetch("c2", &sId).mSqlcode, 0);
    EXPECT_EQ(sId, 8);

    // A cursor of its own taken over by the statement loses its own node.
    ASSERT_EQ(declare("c3", "", "SELECT 100 FROM r").mSqlcode, 0);
    // Here c3 already exists with its own SELECT 100. If that node were still found under the
    // name, the fetch below would give 100; with sFrom at 2 it gives 3, which shows that c3 now
    // runs s.
    ASSERT_EQ(declare("c3", "s").mSqlcode, 0);
    EXPECT_EQ(onCursor(S_Open, "c2").mSqlcode, kNoCursor);
    EsqlStatement sOpen3(S_Open);
    sFrom = 2;
    ASSERT_EQ(sOpen3.curName("c3").host(esqlVar(&sFrom, H_INT, ULP_HV_IN, 4)).run().mSqlcode, 0);
    EXPECT_EQ(fetch("c3", &sId).mSqlcode, 0);
    EXPECT_EQ(sId, 3);

    ASSERT_EQ(onCursor(S_CloseRel, "c3").mSqlcode, 0);
    ulpStmtNode *sNode = ulpLibStLookupStmt(&mConn->mStmtTab, "s");
    ASSERT_NE(sNode, nullptr);
    // Releasing the cursor clears the name on the node but leaves the node in the statement table,
    // so c4 can be declared for s without another PREPARE.
    EXPECT_STREQ(sNode->mCursorName, "");
    ASSERT_EQ(declare("c4", "s").mSqlcode, 0);
    EsqlStatement sOpen4(S_Open);
    ASSERT_EQ(sOpen4.curName("c4").host(esqlVar(&sFrom, H_INT, ULP_HV_IN, 4)).run().mSqlcode, 0);
    EXPECT_EQ(fetch("c4", &sId).mSqlcode, 0);
    EXPECT_EQ(sId, 3);
}

TEST_F(EsqlCursors, ReDeclaringWithAChangedSelectPreparesTheNewText)
{
    ASSERT_EQ(declare("c", "", "SELECT id FROM r WHERE id = 3").mSqlcode, 0);
    ASSERT_EQ(onCursor(S_Open, "c").mSqlcode, 0);
    int32_t sId = 0;
    ASSERT_EQ(fetch("c", &sId).mSqlcode, 0);
    EXPECT_EQ(sId, 3);
    uint32_t sPrepares = prepares();
    // This DECLARE comes while c is open and has been fetched from. With an unchanged text it
    // costs no prepare; the changed text after it costs exactly one.
    ASSERT_EQ(declare("c", "", "SELECT id FROM r WHERE id = 3").mSqlcode, 0);
    EXPECT_EQ(prepares(), sPrepares) << "the same text stays prepared";
    ASSERT_EQ(declare("c", "", "SELECT id FROM r WHERE id = 7").mSqlcode, 0);
    EXPECT_EQ(prepares(), sPrepares + 1);
    ASSERT_EQ(onCursor(S_Open, "c").mSqlcode, 0);
    ASSERT_EQ(fetch("c", &sId).mSqlcode, 0);
    EXPECT_EQ(sId, 7);
    // Only one row has id 7, so the second fetch reports the end with 100. It also shows that
    // nothing of the old result is left.
    EXPECT_EQ(fetch("c", &sId).mSqlcode, 100);
}

// Re-declaring a cursor of its own with other cursor attributes gives it those
// attributes (on a new statement handle): scrollable, then forward-only again, then held.
TEST_F(EsqlCursors, ReDeclaringWithOtherCursorAttributesTakesThem)
{
    // Every step re-declares the same cursor, so the table tests the changes between rows as much
    // as the rows themselves. Scrolling is switched on, off and on again, which would expose an
    // attribute that sticks from an earlier declaration.
    struct Step {
        uint32_t    mScroll;
        uint32_t    mHold;
        int32_t     mLastSqlcode;  // sqlca.sqlcode of FETCH LAST
        const char *mLastState;
    } sSteps[] = {
        {0, 0, -1, "HY106"},
        {1, 0, 0, "00000"},
        {0, 0, -1, "HY106"},
        {1, 1, 0, "00000"},
    };
    ASSERT_EQ(esqlRun(S_AutoCommit, nullptr, 0).mSqlcode, 0);  // a held cursor needs it off
    for (const Step &sStep : sSteps) {
        const std::string sWhat = "scroll " + std::to_string(sStep.mScroll) + " hold " + std::to_string(sStep.mHold);
        EsqlResult        sResult = declare("re", "", "SELECT id FROM r ORDER BY id", sStep.mScroll, sStep.mHold);
        ASSERT_EQ(sResult.mSqlcode, 0) << sWhat << ": " << sResult.mSqlstate << " " << sResult.mMessage;
        ulpStmtNode *sNode = ulpLibStLookupCur(&mConn->mCursorTab, "re");
        ASSERT_NE(sNode, nullptr);
        // 7 is neither of the two values compared below, so an attribute the driver did not write
        // cannot pass by chance.
        SQLULEN sScrollable = 7, sHold = 7;
        ASSERT_EQ(SQLGetStmtAttr(sNode->mStmt, SQL_ATTR_CURSOR_SCROLLABLE, &sScrollable, 0, nullptr), SQL_SUCCESS);
        ASSERT_EQ(SQLGetStmtAttr(sNode->mStmt, SQL_ATTR_CURSOR_HOLD, &sHold, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(sScrollable, sStep.mScroll) << sWhat;
        EXPECT_EQ(sHold, sStep.mHold) << sWhat;
        ASSERT_EQ(onCursor(S_Open, "re").mSqlcode, 0) << sWhat;
        int32_t sId = 0;
        // Orientation 4 is LAST. A forward-only cursor refuses it with HY106 and leaves the target
        // at -1, while a scrollable one goes straight to id 10.
        sResult = fetch("re", &sId, 4);
        EXPECT_EQ(sResult.mCaSqlcode, sStep.mLastSqlcode) << sWhat << ": " << sResult.mMessage;
        EXPECT_EQ(sResult.mSqlstate, sStep.mLastState) << sWhat;
        EXPECT_EQ(sId, sStep.mLastSqlcode == 0 ? 10 : -1) << sWhat;
    }
}

// A FETCH into scalars after an array FETCH into the same addresses takes one row:
// nothing is written past the scalars.
TEST_F(EsqlCursors, AScalarFetchAfterAnArrayFetchTakesOneRow)
{
    constexpr int32_t kGuard = 0x5A5A5A5A;
    ASSERT_EQ(declare("s", "", "SELECT id, v FROM r ORDER BY id").mSqlcode, 0);
    ASSERT_EQ(onCursor(S_Open, "s").mSqlcode, 0);
    int32_t sIds[4];
    char    sTexts[4][11];
    // Repaints both buffers before each fetch and then binds the same addresses with the given
    // array size, 0 meaning scalars. Because the addresses do not change, only the array size
    // tells the runtime that the binding is a different one.
    auto    sFetch = [&](uint32_t aArray) {
        std::fill(sIds, sIds + 4, kGuard);
        memset(sTexts, 'G', sizeof(sTexts));
        EsqlStatement sStmt(S_Fetch);
        sStmt.curName("s")
            .host(esqlVar(sIds, H_INT, ULP_HV_OUT, 4, nullptr, aArray))
            .host(esqlVar(sTexts, H_CHAR, ULP_HV_OUT, 11, nullptr, aArray));
        return sStmt.run();
    };
    EsqlResult sResult = sFetch(4);
    ASSERT_EQ(sResult.mSqlcode, 0) << sResult.mMessage;
    EXPECT_EQ(sResult.mRowsProcessed, 4);
    EXPECT_EQ(sIds[3], 4);
    EXPECT_STREQ(sTexts[3], "d");
    // The cursor moves on by what each fetch takes: the array took ids 1 to 4, the two scalar
    // rounds take 5 and 6, and the array fetch after them takes 7 to 10. A scalar round that took
    // four rows would skip ids as well as overwrite the guards.
    for (int sRound = 0; sRound < 2; sRound++) {
        sResult = sFetch(0);
        ASSERT_EQ(sResult.mSqlcode, 0) << sResult.mMessage;
        EXPECT_EQ(sResult.mRowsProcessed, 1);
        EXPECT_EQ(sIds[0], 5 + sRound);
        EXPECT_STREQ(sTexts[0], sRound == 0 ? "e" : "f");
        EXPECT_EQ(std::vector<int32_t>(sIds + 1, sIds + 4), std::vector<int32_t>(3, kGuard));
        // Covers the three elements after the first, 33 bytes in one piece, without stopping at a
        // terminator.
        EXPECT_EQ(std::string(sTexts[1], 3 * 11), std::string(3 * 11, 'G'));
    }
    // An array again after the scalars.
    sResult = sFetch(4);
    ASSERT_EQ(sResult.mSqlcode, 0) << sResult.mMessage;
    EXPECT_EQ(sResult.mRowsProcessed, 4);
    EXPECT_EQ(sIds[3], 10);
}

TEST_F(EsqlCursors, AHoldCursorIsDeclaredSoAndStaysOpenOverACommit)
{
    ASSERT_EQ(esqlRun(S_AutoCommit, nullptr, 0).mSqlcode, 0);
    for (uint32_t sHold : {1u, 0u}) {
        std::string sCursor = sHold == 1 ? "held" : "plain";
        ASSERT_EQ(declare(sCursor, "", "SELECT id FROM r ORDER BY id", 0, sHold).mSqlcode, 0);
        ulpStmtNode *sNode = ulpLibStLookupCur(&mConn->mCursorTab, sCursor.c_str());
        ASSERT_NE(sNode, nullptr);
        SQLULEN sAttr = 7;
        ASSERT_EQ(SQLGetStmtAttr(sNode->mStmt, SQL_ATTR_CURSOR_HOLD, &sAttr, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(sAttr, sHold);
        ASSERT_EQ(onCursor(S_Open, sCursor).mSqlcode, 0);
        int32_t sId = 0;
        ASSERT_EQ(fetch(sCursor, &sId).mSqlcode, 0);
        ASSERT_EQ(esqlRun(S_Commit, nullptr, 0).mSqlcode, 0);
        // The held cursor read row 1 before the commit, so getting 2 now shows that it kept its
        // position as well as staying open.
        if (sHold == 1) {
            EsqlResult sResult = fetch(sCursor, &sId);
            EXPECT_EQ(sResult.mSqlcode, 0) << sResult.mMessage;
            EXPECT_EQ(sId, 2);
        }
    }
}

TEST_F(EsqlCursors, AnArrayFetchFillsTheTargetsAndCountsTheRows)
{
    ASSERT_EQ(declare("a", "", "SELECT id FROM r ORDER BY id").mSqlcode, 0);
    ASSERT_EQ(onCursor(S_Open, "a").mSqlcode, 0);
    int32_t       sIds[4] = {};
    EsqlStatement sFetch(S_Fetch);
    sFetch.curName("a").host(esqlVar(sIds, H_INT, ULP_HV_OUT, 4, nullptr, 4));
    EsqlResult sResult = sFetch.run();
    ASSERT_EQ(sResult.mSqlcode, 0) << sResult.mMessage;
    EXPECT_EQ(sResult.mRowsProcessed, 4);
    EXPECT_EQ(std::vector<int32_t>(sIds, sIds + 4), (std::vector<int32_t>{1, 2, 3, 4}));
    (void)sFetch.run();
    (void)sFetch.run();
    // Ten rows in fetches of four come as 4, 4 and 2. The results of the last two runs are
    // dropped, so the count is read from the sqlca, which still describes the last one.
    EXPECT_EQ(ulpGetSqlca()->sqlerrd2, 2) << "the last two rows";
    // The short fetch fills from the start of the array: 9 and 10 land in the first two elements.
    EXPECT_EQ(sIds[1], 10);
}

TEST_F(EsqlCursors, AfterAFailoverTheNextUsePreparesAgain)
{
    ASSERT_EQ(prepare("ins", "INSERT INTO t VALUES (?)").mSqlcode, 0);
    ASSERT_EQ(declare("c", "", "SELECT id FROM r ORDER BY id").mSqlcode, 0);
    ASSERT_EQ(onCursor(S_Open, "c").mSqlcode, 0);
    int32_t       sValue = 5;
    EsqlStatement sInsert(S_ExecDML);
    sInsert.stmtName("ins").host(esqlVar(&sValue, H_INT, ULP_HV_IN, 4));
    ASSERT_EQ(sInsert.run().mSqlcode, 0);

    (void)ulpSetFailoverFlag(mConn);  // what a "Failover success" diagnostic does
    // Every node prepared before this point has to be prepared again, but only when it is next
    // used. The insert adds one prepare, the OPEN of c adds the second, and the last insert adds
    // none.
    uint32_t sPrepares = prepares();
    EsqlResult sResult = sInsert.run();
    ASSERT_EQ(sResult.mSqlcode, 0) << sResult.mMessage;
    EXPECT_EQ(sResult.mRowsProcessed, 1);
    EXPECT_EQ(prepares(), sPrepares + 1);
    // This OPEN gives only the cursor's name, so the runtime has to prepare again from the SELECT
    // it kept at DECLARE.
    ASSERT_EQ(onCursor(S_Open, "c").mSqlcode, 0);
    EXPECT_EQ(prepares(), sPrepares + 2);
    int32_t sId = 0;
    ASSERT_EQ(fetch("c", &sId).mSqlcode, 0);
    EXPECT_EQ(sId, 1);
    ASSERT_EQ(sInsert.run().mSqlcode, 0);
    EXPECT_EQ(prepares(), sPrepares + 2) << "the flag is cleared";
}

TEST_F(EsqlCursors, ACursorOfItsOwnBindsItsHostVariablesAtDeclaration)
{
    int32_t       sFrom = 8;
    EsqlStatement sDeclare(S_DeclareCur);
    // The SELECT belongs to the cursor itself, so its host variable is given at DECLARE and again
    // at OPEN, both times with the same address.
    sDeclare.curName("own").text("SELECT id FROM r WHERE id > ? ORDER BY id").host(esqlVar(&sFrom, H_INT, ULP_HV_IN, 4));
    ASSERT_EQ(sDeclare.run().mSqlcode, 0);
    EsqlStatement sOpen(S_Open);
    sOpen.curName("own").host(esqlVar(&sFrom, H_INT, ULP_HV_IN, 4));
    ASSERT_EQ(sOpen.run().mSqlcode, 0);
    int32_t sId = 0;
    ASSERT_EQ(fetch("own", &sId).mSqlcode, 0);
    EXPECT_EQ(sId, 9);
    sFrom = 5;  // the same variable with a new value: OPEN sends it
    // There is no CLOSE in between: OPEN on an open cursor starts it again, now with 5, so the
    // first row is 6 instead of 9.
    ASSERT_EQ(sOpen.run().mSqlcode, 0);
    ASSERT_EQ(fetch("own", &sId).mSqlcode, 0);
    EXPECT_EQ(sId, 6);
}

TEST_F(EsqlCursors, SqldaVariablesOpenAndFetchACursor)
{
    ASSERT_EQ(prepare("q", "SELECT id, v FROM r WHERE id = ?").mSqlcode, 0);
    ASSERT_EQ(declare("dc", "q").mSqlcode, 0);
    SQLDA  *sIn = SQLSQLDAAlloc(1);
    int32_t sKey = 4;
    // SQLSQLDAAlloc leaves N at 0, so the caller must set it to the number of entries in use
    // before the SQLDA is passed on.
    sIn->N = 1;
    sIn->T[0] = 4;  // int
    sIn->V[0] = reinterpret_cast<char *>(&sKey);
    sIn->L[0] = 4;
    EsqlStatement sOpen(S_Open);
    EsqlResult    sResult = sOpen.curName("dc").host(esqlVar(sIn, H_SQLDA, ULP_HV_IN, sizeof(SQLDA))).run();
    ASSERT_EQ(sResult.mSqlcode, 0) << sResult.mMessage;

    SQLDA  *sOut = SQLSQLDAAlloc(2);
    int32_t sId = 0;
    char    sV[11] = {};
    // -9 is neither a length nor the -1 that marks a NULL, so the checks below prove that the
    // indicators were written. They receive the data length: 4 for the integer and 1 for "d".
    int16_t sIdInd = -9, sVInd = -9;
    sOut->N = 2;
    sOut->T[0] = 4;
    sOut->V[0] = reinterpret_cast<char *>(&sId);
    sOut->L[0] = 4;
    sOut->I[0] = &sIdInd;
    sOut->T[1] = 1;  // char
    sOut->V[1] = sV;
    sOut->L[1] = sizeof(sV);
    sOut->I[1] = &sVInd;
    EsqlStatement sFetch(S_Fetch);
    sResult = sFetch.curName("dc").host(esqlVar(sOut, H_SQLDA, ULP_HV_OUT, sizeof(SQLDA))).run();
    ASSERT_EQ(sResult.mSqlcode, 0) << sResult.mMessage;
    EXPECT_EQ(sId, 4);
    EXPECT_STREQ(sV, "d");
    EXPECT_EQ(sIdInd, 4);
    EXPECT_EQ(sVInd, 1);
    EXPECT_EQ(sFetch.run().mSqlcode, 100);
    SQLSQLDAFree(sIn);
    SQLSQLDAFree(sOut);
}

TEST_F(EsqlCursors, ANullWithoutIndicatorFailsTheFetchUnlessOptionOneIsOn)
{
    // The uint8_t goes into the second place of the option list, which is option one. With it off,
    // the NULL fails the fetch with 22002 because there is no indicator to report it; with it on,
    // the same fetch succeeds.
    for (uint8_t sOption : {0, 1}) {
        ASSERT_EQ(declare("nc", "", "SELECT x FROM n").mSqlcode, 0);
        ASSERT_EQ(onCursor(S_Open, "nc").mSqlcode, 0);
        int32_t       sX = 7;
        EsqlStatement sFetch(S_Fetch);
        EsqlResult    sResult = sFetch.curName("nc").options({0, sOption}).host(esqlVar(&sX, H_INT, ULP_HV_OUT, 4)).run();
        if (sOption == 0) {
            EXPECT_EQ(sResult.mReturn, -1);
            EXPECT_EQ(sResult.mSqlstate, "22002");
        } else {
            EXPECT_EQ(sResult.mReturn, 0) << sResult.mMessage;
            EXPECT_EQ(sResult.mSqlcode, 0);
            EXPECT_EQ(sResult.mMessage, "Execute successfully");
        }
        // Dropping the cursor makes the second round declare it anew, so it takes nothing over
        // from the failed fetch.
        ASSERT_EQ(onCursor(S_CloseRel, "nc").mSqlcode, 0);
    }
}

// SQLDA describes: the types of a prepared SELECT's columns and of a statement's
// parameters.
class EsqlDescribes : public EsqlCursors {
protected:
    // A null aSqlda adds no host variable at all, which is how the failing cases ask for a
    // describe without an SQLDA. The SQLDA is passed as an input variable although the describe
    // writes its F and T.
    EsqlResult describe(uint32_t aKind, const std::string &aName, SQLDA *aSqlda)
    {
        EsqlStatement sStmt(aKind);
        sStmt.stmtName(aName);
        if (aSqlda != nullptr) {
            sStmt.host(esqlVar(aSqlda, H_SQLDA, ULP_HV_IN, sizeof(SQLDA)));
        }
        return sStmt.run();
    }
};

TEST_F(EsqlDescribes, SelectListAndBindVariablesFillTheSqlda)
{
    ASSERT_EQ(prepare("q", "SELECT id, v, id * 1.5 FROM r WHERE id > ?").mSqlcode, 0);
    SQLDA  *sSqlda = SQLSQLDAAlloc(3);
    ASSERT_NE(sSqlda, nullptr);
    // The block has room for three entries but claims two, while the SELECT has three columns. The
    // describe must refuse before it writes anything, which the marks 99 in T and -5 in F show.
    sSqlda->N = 2;
    for (int i = 0; i < 3; i++) {
        sSqlda->T[i] = 99;
    }
    sSqlda->F = -5;
    EsqlResult sResult = describe(S_SelectList, "q", sSqlda);
    EXPECT_EQ(sResult.mSqlcode, kNoStmt);
    EXPECT_EQ(sResult.mMessage, "SQLDA.N is too small: 2");
    EXPECT_EQ(std::vector<int16_t>(sSqlda->T, sSqlda->T + 3), (std::vector<int16_t>{99, 99, 99}));
    EXPECT_EQ(sSqlda->F, -5);

    sSqlda->N = 3;
    sResult = describe(S_SelectList, "q", sSqlda);
    ASSERT_EQ(sResult.mSqlcode, 0) << sResult.mMessage;
    EXPECT_EQ(sSqlda->F, 3);
    EXPECT_EQ(sSqlda->T[0], SQL_INTEGER);
    EXPECT_EQ(sSqlda->T[1], SQL_VARCHAR);
    // The type of the computed column is not fixed here; the test only asks that the mark was
    // overwritten.
    EXPECT_NE(sSqlda->T[2], 99);

    // N is still 3 for a single parameter marker: a larger N is accepted, and F reports the number
    // found. With N at 0 the same describe fails.
    sResult = describe(S_BindVariables, "q", sSqlda);
    ASSERT_EQ(sResult.mSqlcode, 0) << sResult.mMessage;
    EXPECT_EQ(sSqlda->F, 1);
    sSqlda->N = 0;
    EXPECT_EQ(describe(S_BindVariables, "q", sSqlda).mSqlcode, kNoStmt);
    SQLSQLDAFree(sSqlda);
}

TEST_F(EsqlDescribes, AFailingDescribeSetsSqlcode)
{
    SQLDA *sSqlda = SQLSQLDAAlloc(3);
    ASSERT_EQ(prepare("q", "SELECT id FROM r").mSqlcode, 0);
    EsqlStatement sDeclare(S_DeclareStmt);
    ASSERT_EQ(sDeclare.stmtName("never").run().mSqlcode, 0);  // no text: nothing to describe
    struct Case {
        const char *mWhat;
        uint32_t    mKind;
        const char *mName;
        SQLDA      *mSqlda;
        const char *mSqlstate;
    } sCases[] = {
        {"no SQLDA", S_SelectList, "q", nullptr, "HY009"},
        {"no SQLDA", S_BindVariables, "q", nullptr, "HY009"},
        {"an unprepared statement", S_SelectList, "never", sSqlda, "HY010"},
        {"an unprepared statement", S_BindVariables, "never", sSqlda, "HY010"},
    };
    // The sqlcode is cleared before each case, so a nonzero value afterwards comes from that
    // describe and is not left over from the one before.
    for (const Case &sCase : sCases) {
        *ulpGetSqlcode() = 0;
        EsqlResult sResult = describe(sCase.mKind, sCase.mName, sCase.mSqlda);
        EXPECT_EQ(sResult.mReturn, -1) << sCase.mWhat;
        EXPECT_NE(sResult.mSqlcode, 0) << sCase.mWhat;
        EXPECT_EQ(sResult.mSqlstate, sCase.mSqlstate) << sCase.mWhat << ": " << sResult.mMessage;
    }
    SQLSQLDAFree(sSqlda);
}

TEST_F(EsqlCursors, TheArraySizeStatementSetsTheParameterSetSize)
{
    ASSERT_EQ(prepare("ins", "INSERT INTO t VALUES (?)").mSqlcode, 0);
    int32_t       sSize = 0;
    EsqlStatement sZero(S_SetArraySize);
    EsqlResult    sResult = sZero.stmtName("ins").host(esqlVar(&sSize, H_INT, ULP_HV_IN, 4)).run();
    EXPECT_EQ(sResult.mSqlcode, kNoStmt);
    EXPECT_EQ(sResult.mMessage, "Invalid bind set array size: 0");
    sSize = 3;
    EsqlStatement sThree(S_SetArraySize);
    ASSERT_EQ(sThree.stmtName("ins").host(esqlVar(&sSize, H_INT, ULP_HV_IN, 4)).run().mSqlcode, 0);
    ulpStmtNode *sNode = ulpLibStLookupStmt(&mConn->mStmtTab, "ins");
    ASSERT_NE(sNode, nullptr);
    // The size must arrive in two places: in the node, where the runtime keeps it, and as the
    // parameter set size of the statement handle, which is read back below.
    EXPECT_EQ(sNode->mBindInfoArraySize, 3u);
    EXPECT_EQ(sNode->mStmtState, ULP_NODE_SETSTMTATTR);
    SQLULEN sParamset = 0;
    ASSERT_EQ(SQLGetStmtAttr(sNode->mStmt, SQL_ATTR_PARAMSET_SIZE, &sParamset, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(sParamset, 3u);
    // Setting the size does not create a statement: an unknown name fails even though the size,
    // still 3, is valid.
    EsqlStatement sAbsent(S_SetArraySize);
    EXPECT_EQ(sAbsent.stmtName("none").host(esqlVar(&sSize, H_INT, ULP_HV_IN, 4)).run().mSqlcode, kNoStmt);
}

} // namespace
