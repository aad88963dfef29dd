// An execution that ends in a refusal or is given up, and the connection after it: a
// value at execution the driver refuses at the last SQLParamData (a string too long, a
// text that is no number, a number out of range; one row, the second of two values at
// execution, an array whose last, middle or every row is refused), a piece SQLPutData
// refuses, SQLCancel at the first stop, a bound value refused at the execution, a text
// the server refuses to prepare, a statement described or prepared twice before its
// execution. Prepared and direct, PDO_DEFER_PROTOCOLS 0, 1 and 2, DEFER_PREPARES off and
// on, over TCP, UNIX, IPC and IPCDA, in manual commit. After each, on the same connection:
// three queries on fresh statements each answer their own number, a later execution
// with its value at execution asks for it and stores it, the statement run again with
// good values asks for them and stores them, the COMMIT succeeds, and another connection
// reads exactly the rows the calls reported done. Then the held requests of a freed
// statement or a closed cursor before a failing call, the end of the transaction or
// SQLDisconnect. And the server rolling the whole transaction back: at a stop, met by
// another statement, before a value the last SQLParamData refuses, SQLCancel or the
// finish; at a row of an array whose rows go together, which the server goes on after.
// Covers the driver modules ulnExecute, ulnPutData, ulnCancel, ulnPrepare, ulnFreeStmt
// and ulnPtContextHeld.
#include "ul/ulc/ulc_test_links.h"
#include "ul/ulc/ulc_test_statement.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using zeph::test::diagOf;
using zeph::test::kIpcdaLink;
using zeph::test::kIpcLink;
using zeph::test::kTcpLink;
using zeph::test::kUnixLink;
using zeph::test::SqlRowErrorPlace;
using zeph::test::SqlServerConfig;
using zeph::test::StatementTest;
using zeph::test::TestLink;
using zeph::test::text;

constexpr int          kRows = 3;
constexpr SQLUSMALLINT S = SQL_PARAM_SUCCESS;
constexpr SQLUSMALLINT E = SQL_PARAM_ERROR;
constexpr SQLUSMALLINT U = SQL_PARAM_UNUSED;

// The parameter a case refuses: its column, how the application binds it, a value the
// driver takes and one it refuses, and the refusal's SQLSTATE.
struct Target {
    const char *mName;
    const char *mColumn;
    SQLSMALLINT mCType;
    SQLSMALLINT mSqlType;
    SQLULEN     mSize;
    const char *mGood;
    const char *mBad;
    const char *mState;
};
const std::string kLong(200, 'x');
const Target      kTooLong = {"200 bytes into VARCHAR(20)", "c", SQL_C_CHAR, SQL_VARCHAR, 20, "good", kLong.c_str(),
                              "22001"};
const Target      kNoNumber = {"'abc' into INTEGER", "n", SQL_C_CHAR, SQL_INTEGER, 0, "7", "abc", "22018"};
const Target      kTextOutOfRange = {"'100000' into SMALLINT", "s", SQL_C_CHAR, SQL_SMALLINT, 0, "7", "100000", "22003"};
const Target      kOutOfRange = {"100000 as SQL_C_SLONG into SMALLINT", "s", SQL_C_SLONG, SQL_SMALLINT, 0, "7", "100000",
                                 "22003"};
const Target *const kTargets[] = {&kTooLong, &kNoNumber, &kTextOutOfRange, &kOutOfRange};

// The rows and values of an execution, and the rows the case refuses.
struct Shape {
    const char *mName;
    int         mRows;
    unsigned    mRefused;  // bit i: row i + 1's target value is refused
    bool        mTwo;      // another value at execution (column d) before the target
};
constexpr Shape kOneRow = {"one row", 1, 1u, false};
constexpr Shape kSecondOfTwo = {"the second of two values at execution", 1, 1u, true};
constexpr Shape kLastRow = {"an array's last row", kRows, 4u, false};
constexpr Shape kMiddleRow = {"an array's middle row", kRows, 2u, false};
constexpr Shape kEveryRow = {"an array's every row", kRows, 7u, false};
constexpr Shape kGoodRow = {"one row", 1, 0u, false};
constexpr Shape kGoodArray = {"an array", kRows, 0u, false};

// How the execution is given up, or what happens to the statement before it.
enum class GiveUp { None, RefusedPiece, CancelAfterExecute, CancelAfterParamData, CancelAfterPutData };
enum class Before { None, Described, PreparedTwice };

struct Case {
    std::string   mName;
    const Target *mTarget;
    Shape         mShape;
    bool          mAtExec = true;  // the target's values at execution, or bound
    GiveUp        mGiveUp = GiveUp::None;
    Before        mBefore = Before::None;
    const char   *mText = nullptr;       // a text the server refuses to prepare
    const char   *mTextState = nullptr;  // its refusal's SQLSTATE
    bool          mCloseFirst = false;   // SQLFreeStmt(SQL_CLOSE) before the next execution
    // The row at whose stop another statement of the connection meets the server's
    // rollback (0: none), before the row's value is put or after; a give-up after
    // SQLParamData comes at that stop.
    int           mRollbackAt = 0;
    bool          mRollbackAfterPut = false;
    bool          preparedOnly() const { return mBefore != Before::None; }
};

std::vector<Case> cases()
{
    std::vector<Case> sCases;
    for (const Target *sTarget : kTargets) {
        for (const Shape &sShape : {kOneRow, kSecondOfTwo, kLastRow, kMiddleRow, kEveryRow}) {
            sCases.push_back({std::string(sTarget->mState) + ", " + sTarget->mName + " at execution, " + sShape.mName,
                              sTarget, sShape});
        }
    }
    for (const Shape &sShape : {kGoodRow, kGoodArray}) {
        Case sCase = {std::string("HY090 from SQLPutData, ") + sShape.mName, &kTooLong, sShape};
        sCase.mGiveUp = GiveUp::RefusedPiece;
        sCases.push_back(sCase);
    }
    const struct {
        const char *mName;
        GiveUp      mGiveUp;
    } kCancels[] = {{"after the execution", GiveUp::CancelAfterExecute},
                    {"after SQLParamData", GiveUp::CancelAfterParamData},
                    {"after SQLPutData", GiveUp::CancelAfterPutData}};
    for (const auto &sCancel : kCancels) {
        Case sCase = {std::string("SQLCancel ") + sCancel.mName, &kTooLong, kGoodRow};
        sCase.mGiveUp = sCancel.mGiveUp;
        sCases.push_back(sCase);
    }
    for (const Target *sTarget : {&kOutOfRange, &kNoNumber}) {
        for (const Shape &sShape : {kOneRow, kMiddleRow}) {
            for (bool sCloseFirst : {false, true}) {
                Case sCase = {std::string(sTarget->mState) + ", " + sTarget->mName + " bound, " + sShape.mName +
                                  (sCloseFirst ? ", SQL_CLOSE before the next execution" : ""),
                              sTarget, sShape};
                sCase.mAtExec = false;
                sCase.mCloseFirst = sCloseFirst;
                sCases.push_back(sCase);
            }
        }
    }
    const struct {
        const char *mSql;
        const char *mState;
    } kTexts[] = {{"INSERT INTO nosuch (k, c) VALUES (?, ?)", "42S02"}, {"INSERT INTO t9 (k, c) VALUS (?, ?)", "42000"}};
    for (const auto &sText : kTexts) {
        for (const Shape &sShape : {kGoodRow, kGoodArray}) {
            for (bool sAtExec : {true, false}) {
                Case sCase = {std::string(sText.mState) + " from the server's prepare, " + sShape.mName +
                                  (sAtExec ? ", its value at execution" : ", its value bound"),
                              &kTooLong, sShape};
                sCase.mAtExec = sAtExec;
                sCase.mText = sText.mSql;
                sCase.mTextState = sText.mState;
                sCases.push_back(sCase);
            }
        }
    }
    for (const Shape &sShape : {kGoodRow, kGoodArray}) {
        Case sCase = {std::string("described before its execution, ") + sShape.mName, &kTooLong, sShape};
        sCase.mBefore = Before::Described;
        sCases.push_back(sCase);
        sCase.mName = std::string("prepared twice before its execution, ") + sShape.mName;
        sCase.mBefore = Before::PreparedTwice;
        sCases.push_back(sCase);
    }
    // The server's rollback at a stop: where rows of the execution ran before it, its next
    // call fails with the server's record, or SQLCancel says none of them stays; where none
    // did, it goes on in the next transaction to its refused value, its cancel or its end.
    const struct {
        const char *mName;
        Shape       mShape;
        int         mAt;
        bool        mAfterPut;
        GiveUp      mGiveUp;
    } kRollbacks[] = {{"22001 at the last SQLParamData", kLastRow, kRows, true, GiveUp::None},
                      {"22001 at the last SQLParamData", kOneRow, 1, true, GiveUp::None},
                      {"the middle row's 22001 before it, then the finish", kMiddleRow, kRows, false, GiveUp::None},
                      {"SQLCancel", kGoodArray, kRows, false, GiveUp::CancelAfterParamData},
                      {"the finish", kGoodArray, 2, false, GiveUp::None}};
    for (const auto &sRollback : kRollbacks) {
        Case sCase = {std::string("the server's rollback ") + (sRollback.mAfterPut ? "after" : "before") + " row " +
                          std::to_string(sRollback.mAt) + "'s value, then " + sRollback.mName + ", " +
                          sRollback.mShape.mName,
                      &kTooLong, sRollback.mShape};
        sCase.mGiveUp = sRollback.mGiveUp;
        sCase.mRollbackAt = sRollback.mAt;
        sCase.mRollbackAfterPut = sRollback.mAfterPut;
        sCases.push_back(sCase);
    }
    return sCases;
}

// Where the server rolls the transaction back at a row's value: t9's trigger.
constexpr const char kTable[] = "CREATE TABLE t9 (k INTEGER PRIMARY KEY, c VARCHAR(20), d VARCHAR(20), n INTEGER, s SMALLINT);"
                                "CREATE TRIGGER t9_no BEFORE INSERT ON t9 WHEN new.c = 'rollback' BEGIN "
                                "SELECT RAISE(ROLLBACK, 'no rollback'); END;";
constexpr const char kTriggerRecord[] = "25S03 no rollback; the transaction was rolled back";
constexpr const char kConflictRecord[] = "25S03 UNIQUE constraint failed: t9.k; the transaction was rolled back";

struct Way {
    const char *mName;
    bool        mDirect;
};
constexpr Way kWays[] = {{"prepared", false}, {"direct", true}};

bool done(SQLUSMALLINT aStatus) { return aStatus == SQL_PARAM_SUCCESS || aStatus == SQL_PARAM_SUCCESS_WITH_INFO; }

class ExecRefusal : public StatementTest, public ::testing::WithParamInterface<const TestLink *> {
protected:
    std::string initSql() const override
    {
        return std::string(kTable) + "CREATE TABLE te (k INTEGER PRIMARY KEY, e VARCHAR(300));"
                                     "CREATE TRIGGER te_no BEFORE INSERT ON te WHEN new.e = 'rollback' BEGIN "
                                     "SELECT RAISE(ROLLBACK, 'no rollback'); END;";
    }
    void configure(SqlServerConfig &aConfig) const override
    {
        aConfig.mBusyTimeoutMs = 200;  // a write lock still held shows at once
    }
    const TestLink &link() const override { return *GetParam(); }

    // "row SQLSTATE" of every record of aStmt.
    static std::vector<std::string> statesOf(SQLHSTMT aStmt)
    {
        std::vector<std::string> sStates;
        for (const std::string &sRecord : recordsOf(aStmt)) {
            sStates.push_back(sRecord.substr(0, sRecord.find(' ', sRecord.find(' ') + 1)));
        }
        return sStates;
    }
    // aStmt holds records of aState alone, one or more (whatever rows they name).
    static void expectOnly(SQLHSTMT aStmt, const char *aState, const std::string &aWhere)
    {
        std::vector<std::string> sRecords = recordsOf(aStmt);
        std::vector<std::string> sStates;
        for (const std::string &sState : statesOf(aStmt)) {
            sStates.push_back(sState.substr(sState.find(' ') + 1));
        }
        EXPECT_FALSE(sStates.empty()) << aWhere;
        EXPECT_EQ(sStates, std::vector<std::string>(sStates.size(), aState))
            << aWhere << ": " << ::testing::PrintToString(sRecords);
    }

    // A connection of manual commit with PDO_DEFER_PROTOCOLS aDefer.
    SQLHDBC openManual(uintptr_t aDefer)
    {
        SQLHDBC sDbc = openWithDefer(aDefer);
        EXPECT_EQ(SQLSetConnectAttr(sDbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0), SQL_SUCCESS);
        return sDbc;
    }
    // One case of a table on *aDbc, traced by aName and the connection's settings; a case
    // that fails leaves its connection broken for the next, which gets a new one. The
    // table is emptied after each.
    template <typename Run>
    void runOne(SQLHDBC *aDbc, uintptr_t aDefer, const std::string &aName, bool aDeferPrepares, Run aRun)
    {
        SCOPED_TRACE(aName + ", " + link().mName + ", PDO_DEFER_PROTOCOLS " + std::to_string(aDefer) +
                     ", DEFER_PREPARES " + (aDeferPrepares ? "on" : "off"));
        const int sFailuresBefore = failures();
        aRun(*aDbc);
        if (failures() != sFailuresBefore) {
            closeOpened(*aDbc, true);
            *aDbc = openManual(aDefer);
        }
        run("DELETE FROM t9");
    }
    // What a case's failure names besides the combination the trace names: its step.
    std::string at(const std::string &aStep) const
    {
        return std::string("step: ") + (mAgain ? "the statement executed again with good values, " : "") + aStep;
    }

    // The statement's values for one execution: keys from aFirstKey, the target's values
    // good but in the rows aRefused names; at execution or bound as the case says.
    void fill(const Case &aCase, SQLINTEGER aFirstKey, unsigned aRefused);
    void bind(SQLHSTMT aStmt, const Case &aCase);
    std::string sql(const Case &aCase) const;
    // The value row aRow of the target gives, as t9 reads it back.
    std::string valueOf(const Case &aCase, int aRow, unsigned aRefused) const
    {
        const bool  sBad = (aRefused & (1u << aRow)) != 0;
        std::string sValue = sBad ? aCase.mTarget->mBad : aCase.mTarget->mGood;
        return std::to_string(mKeys[aRow]) + ":" + (aCase.mShape.mTwo ? "dd+" : "") + sValue;
    }
    // Puts row aRow's value of the parameter whose buffer is aToken.
    SQLRETURN put(SQLHSTMT aStmt, const Case &aCase, SQLPOINTER aToken, int aRow, unsigned aRefused);
    // The execution once: its values put as SQLParamData asks for them, given up where the
    // case says. Checks every answer; the rows reported done go to mDone.
    void execution(SQLHSTMT aStmt, const Case &aCase, const Way &aWay, bool aAgain);
    void runCase(SQLHDBC aDbc, const Case &aCase, const Way &aWay, bool aDeferPrepares);
    // What every case is followed by on its connection: queries, a later execution with a
    // value at execution; then (after aAgain, the case's statement run again) the COMMIT and
    // the rows another connection reads.
    void queriesAndALaterExecution(SQLHDBC aDbc, bool aDeferPrepares);
    void commitAndRead(SQLHDBC aDbc);
    std::string selectNumber(SQLHDBC aDbc, int aNumber);
    void        runHeld(SQLHDBC aDbc, const struct Held &aHeld, const struct Follower &aFollower, const Way &aWay,
                        bool aDeferPrepares, uintptr_t aDefer);
    // The long array (kLongRows rows, each value kLongValue bytes put at execution), ended
    // as aEnding says at its last row's stop; false when the ending freed the statement.
    bool longExecution(SQLHDBC aDbc, SQLHSTMT aStmt, const struct LongEnding &aEnding, const Way &aWay, SQLINTEGER aFirstKey);
    // The rows a given-up long array reports done: a first run of SQL_PARAM_SUCCESS, the
    // rest SQL_PARAM_UNUSED, and the processed count the rows that stay, or those that ran
    // where none stays.
    void longRowsThatRan(const std::string &aWhere);
    void runLong(SQLHDBC aDbc, const struct LongEnding &aEnding, const Way &aWay, bool aDeferPrepares);
    void fillLong(std::vector<char> &aValues, std::vector<SQLLEN> &aLengths, bool aAtExec, int aRollback);
    void prepareLong(SQLHSTMT aStmt, std::vector<char> &aValues, std::vector<SQLLEN> &aLengths, bool aAtomic);
    void longStoredAsReported(SQLHDBC aDbc);

    // Another statement of aDbc meets the server's rollback (t9's trigger): what any call
    // reported done before is gone.
    void rollBackOn(SQLHDBC aDbc);
    // The rollback at the stop for row aRow (0-based) of aStmt's execution, before its
    // value is put (aToken, the value asked for) or after (null). Where rows of the
    // execution ran before it, its next call (or SQLCancel) says they went and the
    // execution is over: true. False where it goes on.
    bool lostAtStop(SQLHSTMT aStmt, const Case &aCase, SQLPOINTER aToken, int aRow, unsigned aRefused);

    SQLHDBC                  mCaseDbc = nullptr;  // the connection the case runs on
    uintptr_t                mDefer = 0;          // its PDO_DEFER_PROTOCOLS
    SQLINTEGER               mKeys[kRows] = {};
    char                     mD[kRows][8] = {};
    SQLLEN                   mDLength[kRows] = {};
    char                     mText[kRows][256] = {};
    SQLINTEGER               mNumber[kRows] = {};
    SQLLEN                   mLength[kRows] = {};
    SQLUSMALLINT             mStatus[kRows] = {};
    SQLULEN                  mProcessed = 0;
    std::vector<std::string> mDone;  // "k:value" of every row a call reported done
    static constexpr int     kLongRows = 300;
    SQLINTEGER               mLongKeys[kLongRows] = {};
    SQLLEN                   mLongAtExec[kLongRows] = {};
    char                     mLongToken[8] = {};
    SQLUSMALLINT             mLongStatus[kLongRows] = {};
    std::vector<std::string> mLongDone;  // the keys of te's rows a call reported done
    bool                     mAgain = false;  // the case's statement runs again
};

std::string ExecRefusal::sql(const Case &aCase) const
{
    if (aCase.mText != nullptr) {
        return aCase.mText;
    }
    return std::string("INSERT INTO t9 (k, ") + (aCase.mShape.mTwo ? "d, " : "") + aCase.mTarget->mColumn +
           ") VALUES (?, " + (aCase.mShape.mTwo ? "?, " : "") + "?)";
}

void ExecRefusal::fill(const Case &aCase, SQLINTEGER aFirstKey, unsigned aRefused)
{
    const Target &sTarget = *aCase.mTarget;
    for (int i = 0; i < kRows; i++) {
        const char *sValue = (aRefused & (1u << i)) != 0 ? sTarget.mBad : sTarget.mGood;
        mKeys[i] = aFirstKey + i;
        std::strcpy(mD[i], "dd");
        mDLength[i] = SQL_DATA_AT_EXEC;
        std::strcpy(mText[i], sValue);
        mNumber[i] = std::stoi(sTarget.mCType == SQL_C_SLONG ? sValue : "0");
        mLength[i] = aCase.mAtExec ? SQL_DATA_AT_EXEC : sTarget.mCType == SQL_C_SLONG ? 0 : SQL_NTS;
        mStatus[i] = 9;
    }
    mProcessed = 99;
}

void ExecRefusal::bind(SQLHSTMT aStmt, const Case &aCase)
{
    const Target &sTarget = *aCase.mTarget;
    ASSERT_EQ(SQLSetStmtAttr(aStmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)(uintptr_t)aCase.mShape.mRows, 0),
              SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(aStmt, SQL_ATTR_PARAM_STATUS_PTR, mStatus, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(aStmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &mProcessed, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(aStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, mKeys, 0, nullptr),
              SQL_SUCCESS);
    SQLUSMALLINT sNext = 2;
    if (aCase.mShape.mTwo) {
        ASSERT_EQ(SQLBindParameter(aStmt, sNext++, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, mD, sizeof(mD[0]),
                                   mDLength),
                  SQL_SUCCESS);
    }
    const bool sLong = sTarget.mCType == SQL_C_SLONG;
    ASSERT_EQ(SQLBindParameter(aStmt, sNext, SQL_PARAM_INPUT, sTarget.mCType, sTarget.mSqlType, sTarget.mSize, 0,
                               sLong ? (SQLPOINTER)mNumber : (SQLPOINTER)mText, sLong ? 0 : sizeof(mText[0]), mLength),
              SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, aStmt);
}

SQLRETURN ExecRefusal::put(SQLHSTMT aStmt, const Case &aCase, SQLPOINTER aToken, int aRow, unsigned aRefused)
{
    if (aToken == (SQLPOINTER)mD) {
        return SQLPutData(aStmt, (SQLPOINTER) "dd", 2);
    }
    const bool  sBad = (aRefused & (1u << aRow)) != 0;
    const char *sValue = sBad ? aCase.mTarget->mBad : aCase.mTarget->mGood;
    if (aCase.mTarget->mCType == SQL_C_SLONG) {
        SQLINTEGER sNumber = std::stoi(sValue);
        return SQLPutData(aStmt, &sNumber, sizeof(sNumber));
    }
    return SQLPutData(aStmt, (SQLPOINTER)sValue, (SQLLEN)std::strlen(sValue));
}

void ExecRefusal::execution(SQLHSTMT aStmt, const Case &aCase, const Way &aWay, bool aAgain)
{
    const Shape   &sShape = aCase.mShape;
    const unsigned sRefused = aAgain ? 0u : sShape.mRefused;
    const GiveUp   sGiveUp = aAgain ? GiveUp::None : aCase.mGiveUp;
    const bool     sTextRefused = aCase.mText != nullptr;
    fill(aCase, aAgain ? 11 : 1, sRefused);
    const std::string sSql = sql(aCase);
    SQLRETURN         sRc = aWay.mDirect ? SQLExecDirect(aStmt, text(sSql.c_str()), SQL_NTS) : SQLExecute(aStmt);
    std::string       sCall = "the execution";
    // The rows the execution has: every row's values at execution, the target's and d's.
    const bool sAsks = aCase.mAtExec || sShape.mTwo;
    if (sGiveUp == GiveUp::CancelAfterExecute) {
        ASSERT_EQ(sRc, SQL_NEED_DATA) << at(sCall) << ": " << diagOf(SQL_HANDLE_STMT, aStmt);
        EXPECT_EQ(SQLCancel(aStmt), SQL_SUCCESS) << at("SQLCancel") << ": " << diagOf(SQL_HANDLE_STMT, aStmt);
        return;
    }
    int  sRound = 0;
    bool sRolledBack = false;
    while (sRc == SQL_NEED_DATA && sRound++ < 2 * kRows + 2) {
        SQLPOINTER sToken = nullptr;
        sRc = SQLParamData(aStmt, &sToken);
        sCall = "SQLParamData " + std::to_string(sRound);
        if (sRc != SQL_NEED_DATA) {
            sCall = "the last SQLParamData";
            break;
        }
        const int sRow = sShape.mRows == 1 ? 0 : (int)mProcessed - 1;
        if (sRow < 0 || sRow >= sShape.mRows) {
            ADD_FAILURE() << at(sCall) << ": asks for row " << mProcessed;
            return;
        }
        const bool sRollsBack = !aAgain && !sRolledBack && aCase.mRollbackAt == sRow + 1;
        if (sRollsBack && !aCase.mRollbackAfterPut) {
            sRolledBack = true;
            if (lostAtStop(aStmt, aCase, sToken, sRow, sRefused)) {
                return;
            }
        }
        if (sGiveUp == GiveUp::CancelAfterParamData && (aCase.mRollbackAt == 0 || sRolledBack)) {
            EXPECT_EQ(SQLCancel(aStmt), SQL_SUCCESS) << at("SQLCancel") << ": " << diagOf(SQL_HANDLE_STMT, aStmt);
            return;
        }
        if (sGiveUp == GiveUp::RefusedPiece) {
            EXPECT_EQ(SQLPutData(aStmt, sToken, -7), SQL_ERROR) << at("SQLPutData of a length of -7");
            EXPECT_EQ(statesOf(aStmt), std::vector<std::string>{"-1 HY090"}) << at("SQLPutData of a length of -7");
            if (sShape.mRows > 1) {
                EXPECT_EQ(std::vector<SQLUSMALLINT>(mStatus, mStatus + kRows), (std::vector<SQLUSMALLINT>{U, U, U}))
                    << at("SQLPutData of a length of -7");
            }
            return;
        }
        const std::string sPut = "SQLPutData of row " + std::to_string(sRow + 1) + "'s value";
        EXPECT_EQ(put(aStmt, aCase, sToken, sRow, sRefused), SQL_SUCCESS)
            << at(sPut) << ": " << diagOf(SQL_HANDLE_STMT, aStmt);
        if (sRollsBack && aCase.mRollbackAfterPut) {
            sRolledBack = true;
            if (lostAtStop(aStmt, aCase, nullptr, sRow, sRefused)) {
                return;
            }
        }
        if (sGiveUp == GiveUp::CancelAfterPutData) {
            EXPECT_EQ(SQLCancel(aStmt), SQL_SUCCESS) << at("SQLCancel") << ": " << diagOf(SQL_HANDLE_STMT, aStmt);
            return;
        }
    }
    if (sTextRefused) {
        // The refusal comes with the call that sends the text: the execution, or the last
        // SQLParamData where the execution waits for its values first.
        EXPECT_EQ(sRc, SQL_ERROR) << at(sCall);
        expectOnly(aStmt, aCase.mTextState, at(sCall));
        if (sShape.mRows > 1) {
            for (int i = 0; i < kRows; i++) {
                EXPECT_FALSE(done(mStatus[i])) << at(sCall) << ": row " << i + 1 << "'s status";
            }
        }
        return;
    }
    if (sAsks) {
        EXPECT_EQ(sCall, "the last SQLParamData") << at(sCall) << ": the execution asked for every value";
    }
    std::vector<std::string> sExpectedStates;
    std::vector<SQLUSMALLINT> sExpectedStatus;
    for (int i = 0; i < sShape.mRows; i++) {
        const bool sBad = (sRefused & (1u << i)) != 0;
        if (sBad) {
            sExpectedStates.push_back(std::to_string(i + 1) + " " + aCase.mTarget->mState);
        }
        sExpectedStatus.push_back(sBad ? E : S);
    }
    EXPECT_EQ(sRc, sRefused == 0 ? SQL_SUCCESS : SQL_ERROR) << at(sCall) << ": " << diagOf(SQL_HANDLE_STMT, aStmt);
    EXPECT_EQ(statesOf(aStmt), sExpectedStates) << at(sCall);
    if (sShape.mRows > 1) {
        EXPECT_EQ(std::vector<SQLUSMALLINT>(mStatus, mStatus + kRows), sExpectedStatus) << at(sCall);
        EXPECT_EQ(mProcessed, (SQLULEN)kRows) << at(sCall);
        for (int i = 0; i < kRows; i++) {
            if (done(mStatus[i])) {
                mDone.push_back(valueOf(aCase, i, sRefused));
            }
        }
    } else if (SQL_SUCCEEDED(sRc)) {
        mDone.push_back(valueOf(aCase, 0, sRefused));
    }
}

bool ExecRefusal::lostAtStop(SQLHSTMT aStmt, const Case &aCase, SQLPOINTER aToken, int aRow, unsigned aRefused)
{
    rollBackOn(mCaseDbc);
    // The rows that ran at their stops before this one went with the rollback.
    bool sRan = false;
    for (int r = 0; r < aRow && mDefer == 0 && !zeph::test::isIpcda(link()); r++) {
        sRan = sRan || (aRefused & (1u << r)) == 0;
    }
    if (!sRan) {
        return false;  // the execution goes on in the next transaction
    }
    std::vector<SQLUSMALLINT> sLost(kRows, U);
    std::fill(sLost.begin(), sLost.begin() + aRow, E);
    if (aCase.mGiveUp == GiveUp::CancelAfterParamData) {
        EXPECT_EQ(SQLCancel(aStmt), SQL_SUCCESS_WITH_INFO) << at("SQLCancel after the rollback");
        EXPECT_EQ(statesOf(aStmt), std::vector<std::string>{"-1 01000"}) << at("SQLCancel after the rollback");
    } else {
        // Its next call, whichever, fails with the server's record.
        const std::string sCall = aToken == nullptr ? "SQLParamData after the rollback" : "SQLPutData after the rollback";
        SQLPOINTER        sAsked = nullptr;
        EXPECT_EQ(aToken == nullptr ? SQLParamData(aStmt, &sAsked) : put(aStmt, aCase, aToken, aRow, aRefused), SQL_ERROR)
            << at(sCall);
        EXPECT_EQ(recordsOf(aStmt), std::vector<std::string>{std::string("-1 ") + kTriggerRecord}) << at(sCall);
    }
    EXPECT_EQ(std::vector<SQLUSMALLINT>(mStatus, mStatus + kRows), sLost) << at("the call after the rollback");
    EXPECT_EQ(mProcessed, (SQLULEN)aRow) << at("the call after the rollback");
    return true;
}

void ExecRefusal::rollBackOn(SQLHDBC aDbc)
{
    SQLHSTMT sStmt = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, aDbc, &sStmt), SQL_SUCCESS);
    EXPECT_EQ(SQLExecDirect(sStmt, text("INSERT INTO t9 (k, c) VALUES (60, 'rollback')"), SQL_NTS), SQL_ERROR)
        << at("the statement the server rolls back");
    EXPECT_EQ(recordsOf(sStmt), std::vector<std::string>{std::string("-1 ") + kTriggerRecord})
        << at("the statement the server rolls back");
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
    mDone.clear();
}

std::string ExecRefusal::selectNumber(SQLHDBC aDbc, int aNumber)
{
    SQLHSTMT sStmt = nullptr;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, aDbc, &sStmt), SQL_SUCCESS);
    const std::string sSql = "SELECT " + std::to_string(aNumber);
    SQLRETURN         sRc = SQLExecDirect(sStmt, text(sSql.c_str()), SQL_NTS);
    std::string       sAnswer;
    if (sRc != SQL_SUCCESS) {
        sAnswer = "execution " + std::to_string(sRc) + " " + diagOf(SQL_HANDLE_STMT, sStmt);
    } else {
        SQLINTEGER sValue = -1;
        EXPECT_EQ(SQLBindCol(sStmt, 1, SQL_C_SLONG, &sValue, 0, nullptr), SQL_SUCCESS);
        sRc = SQLFetch(sStmt);
        sAnswer = sRc == SQL_SUCCESS ? std::to_string(sValue)
                                     : "fetch " + std::to_string(sRc) + " " + diagOf(SQL_HANDLE_STMT, sStmt);
        if (sRc == SQL_SUCCESS && (sRc = SQLFetch(sStmt)) != SQL_NO_DATA) {
            sAnswer += ", then fetch " + std::to_string(sRc) + " " + diagOf(SQL_HANDLE_STMT, sStmt);
        }
    }
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS) << at(sSql);
    return sAnswer;
}

void ExecRefusal::queriesAndALaterExecution(SQLHDBC aDbc, bool aDeferPrepares)
{
    for (int sNumber = 1; sNumber <= 3; sNumber++) {
        EXPECT_EQ(selectNumber(aDbc, sNumber), std::to_string(sNumber)) << at("SELECT " + std::to_string(sNumber));
    }
    const char *kLater = "a later execution with its value at execution";
    SQLHSTMT    sStmt = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, aDbc, &sStmt), SQL_SUCCESS);
    EXPECT_EQ(SQLSetStmtAttr(sStmt, DEFER_PREPARES, (SQLPOINTER)(uintptr_t)aDeferPrepares, 0), SQL_SUCCESS);
    char   sToken[8] = {};
    SQLLEN sAtExec = SQL_DATA_AT_EXEC;
    EXPECT_EQ(SQLBindParameter(sStmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, sToken, 0, &sAtExec),
              SQL_SUCCESS);
    EXPECT_EQ(SQLPrepare(sStmt, text("INSERT INTO t9 (k, c) VALUES (50, ?)"), SQL_NTS), SQL_SUCCESS)
        << at(kLater) << ": " << diagOf(SQL_HANDLE_STMT, sStmt);
    SQLRETURN sRc = SQLExecute(sStmt);
    EXPECT_EQ(sRc, SQL_NEED_DATA) << at(kLater) << ", SQLExecute: " << diagOf(SQL_HANDLE_STMT, sStmt);
    if (sRc == SQL_NEED_DATA) {
        SQLPOINTER sAsked = nullptr;
        sRc = SQLParamData(sStmt, &sAsked);
        EXPECT_EQ(sRc, SQL_NEED_DATA) << at(kLater) << ", SQLParamData: " << diagOf(SQL_HANDLE_STMT, sStmt);
        if (sRc == SQL_NEED_DATA) {
            EXPECT_EQ(SQLPutData(sStmt, (SQLPOINTER) "later", SQL_NTS), SQL_SUCCESS)
                << at(kLater) << ", SQLPutData: " << diagOf(SQL_HANDLE_STMT, sStmt);
            sRc = SQLParamData(sStmt, &sAsked);
            EXPECT_EQ(sRc, SQL_SUCCESS) << at(kLater) << ", the last SQLParamData: " << diagOf(SQL_HANDLE_STMT, sStmt);
        }
    }
    if (SQL_SUCCEEDED(sRc)) {
        mDone.push_back("50:later");
    }
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS) << at(kLater);
}

void ExecRefusal::commitAndRead(SQLHDBC aDbc)
{
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, aDbc, SQL_COMMIT), SQL_SUCCESS)
        << at("the COMMIT") << ": " << diagOf(SQL_HANDLE_DBC, aDbc);
    std::sort(mDone.begin(), mDone.end());
    std::vector<std::string> sStored = rowsOn(mDbc, "SELECT k || ':' || ifnull(d || '+', '') || coalesce(c, n, s, '') FROM t9");
    std::sort(sStored.begin(), sStored.end());
    EXPECT_EQ(sStored, mDone)
        << at("the rows another connection reads, against the rows reported done");
}

void ExecRefusal::runCase(SQLHDBC aDbc, const Case &aCase, const Way &aWay, bool aDeferPrepares)
{
    mDone.clear();
    mCaseDbc = aDbc;
    mAgain = false;
    SQLHSTMT sStmt = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, aDbc, &sStmt), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(sStmt, DEFER_PREPARES, (SQLPOINTER)(uintptr_t)aDeferPrepares, 0), SQL_SUCCESS);
    ASSERT_NO_FATAL_FAILURE(bind(sStmt, aCase));
    const std::string sSql = sql(aCase);
    bool              sRuns = true;
    if (!aWay.mDirect) {
        if (aCase.mBefore == Before::PreparedTwice) {
            EXPECT_EQ(SQLPrepare(sStmt, text(sSql.c_str()), SQL_NTS), SQL_SUCCESS)
                << at("the first SQLPrepare") << ": " << diagOf(SQL_HANDLE_STMT, sStmt);
        }
        SQLRETURN sRc = SQLPrepare(sStmt, text(sSql.c_str()), SQL_NTS);
        if (aCase.mText != nullptr && !aDeferPrepares) {
            // Not deferred, the text is refused at once.
            EXPECT_EQ(sRc, SQL_ERROR) << at("SQLPrepare");
            EXPECT_EQ(statesOf(sStmt), std::vector<std::string>{std::string("-1 ") + aCase.mTextState})
                << at("SQLPrepare");
            sRuns = false;
        } else {
            EXPECT_EQ(sRc, SQL_SUCCESS) << at("SQLPrepare") << ": " << diagOf(SQL_HANDLE_STMT, sStmt);
        }
        if (aCase.mBefore == Before::Described) {
            SQLSMALLINT sCount = -1, sType = -1, sDigits = -1, sNullable = -1;
            SQLULEN     sSize = 0;
            EXPECT_EQ(SQLNumParams(sStmt, &sCount), SQL_SUCCESS) << at("SQLNumParams");
            EXPECT_EQ(sCount, 2) << at("SQLNumParams");
            EXPECT_EQ(SQLDescribeParam(sStmt, 2, &sType, &sSize, &sDigits, &sNullable), SQL_SUCCESS)
                << at("SQLDescribeParam") << ": " << diagOf(SQL_HANDLE_STMT, sStmt);
        }
    }
    if (sRuns) {
        ASSERT_NO_FATAL_FAILURE(execution(sStmt, aCase, aWay, false));
    }
    ASSERT_NO_FATAL_FAILURE(queriesAndALaterExecution(aDbc, aDeferPrepares));
    if (aCase.mText == nullptr) {
        // The statement again, every value good: it asks for them and stores them.
        if (aCase.mCloseFirst) {
            EXPECT_EQ(SQLFreeStmt(sStmt, SQL_CLOSE), SQL_SUCCESS)
                << at("SQLFreeStmt(SQL_CLOSE)") << ": " << diagOf(SQL_HANDLE_STMT, sStmt);
        }
        mAgain = true;
        execution(sStmt, aCase, aWay, true);
        mAgain = false;
    }
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS) << at("SQLFreeHandle of the statement");
    commitAndRead(aDbc);
}

std::string linkName(const ::testing::TestParamInfo<const TestLink *> &aInfo) { return aInfo.param->mName; }

// Whatever an execution ends in, every later call of the connection is answered by its
// own reply, nothing is stored that no call reported done, nothing reported done is
// missing, and the statement stays prepared.
TEST_P(ExecRefusal, ARefusalOrAGiveUpAtExecutionLeavesTheConnectionInStep)
{
    const std::vector<Case> sCases = cases();
    for (uintptr_t sDefer : {0u, 1u, 2u}) {
        SQLHDBC sDbc = openManual(sDefer);
        mDefer = sDefer;
        for (const Case &sCase : sCases) {
            for (const Way &sWay : kWays) {
                if (sWay.mDirect && sCase.preparedOnly()) {
                    continue;
                }
                for (bool sDeferPrepares : {false, true}) {
                    runOne(&sDbc, sDefer, sCase.mName + ", " + sWay.mName, sDeferPrepares,
                           [&](SQLHDBC aDbc) { runCase(aDbc, sCase, sWay, sDeferPrepares); });
                }
            }
        }
        closeOpened(sDbc, false);
    }
}

// What leaves a request held on a connection that holds them (PDO_DEFER_PROTOCOLS 2): a
// prepared statement freed, a cursor closed.
enum class HeldKind { Freed, CursorClosed, StatementClosed };
struct Held {
    const char *mName;
    HeldKind    mKind;
};
constexpr Held kHelds[] = {{"a prepared statement freed", HeldKind::Freed},
                           {"a cursor closed by SQLCloseCursor", HeldKind::CursorClosed},
                           {"a cursor closed by SQLFreeStmt(SQL_CLOSE)", HeldKind::StatementClosed}};

// The call after it: one that fails, or the end of the transaction.
enum class FollowerKind { BoundTooLong, BoundNoNumber, Unbound, NullText, ServerError, Duplicate, Rollback, Commit, Disconnect };
struct Follower {
    const char  *mName;
    FollowerKind mKind;
    const char  *mState;  // of the failing call's records
};
constexpr Follower kFollowers[] = {{"a bound value too long", FollowerKind::BoundTooLong, "22001"},
                                   {"a bound text that is no number", FollowerKind::BoundNoNumber, "22018"},
                                   {"a parameter not bound", FollowerKind::Unbound, "07002"},
                                   {"no text", FollowerKind::NullText, "HY009"},
                                   {"an unknown table", FollowerKind::ServerError, "42S02"},
                                   {"a duplicate key", FollowerKind::Duplicate, "23000"},
                                   {"ROLLBACK", FollowerKind::Rollback, nullptr},
                                   {"COMMIT", FollowerKind::Commit, nullptr},
                                   {"SQLDisconnect", FollowerKind::Disconnect, nullptr}};

void ExecRefusal::runHeld(SQLHDBC aDbc, const Held &aHeld, const Follower &aFollower, const Way &aWay,
                          bool aDeferPrepares, uintptr_t aDefer)
{
    mDone.clear();
    mAgain = false;
    SQLHSTMT sX = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, aDbc, &sX), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(sX, DEFER_PREPARES, (SQLPOINTER)(uintptr_t)aDeferPrepares, 0), SQL_SUCCESS);
    SQLINTEGER sKey = 1;
    char       sValue[256] = "kept";
    SQLLEN     sLength = SQL_NTS;
    EXPECT_EQ(SQLBindParameter(sX, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &sKey, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(SQLBindParameter(sX, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, sValue, 0, &sLength),
              SQL_SUCCESS);
    EXPECT_EQ(SQLPrepare(sX, text("INSERT INTO t9 (k, c) VALUES (?, ?)"), SQL_NTS), SQL_SUCCESS)
        << at("SQLPrepare of the first row") << ": " << diagOf(SQL_HANDLE_STMT, sX);
    SQLRETURN sRc = SQLExecute(sX);
    EXPECT_EQ(sRc, SQL_SUCCESS) << at("the first row") << ": " << diagOf(SQL_HANDLE_STMT, sX);
    if (SQL_SUCCEEDED(sRc)) {
        mDone.push_back("1:kept");
    }
    SQLHSTMT sY = sX;
    if (aHeld.mKind == HeldKind::Freed) {
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sX), SQL_SUCCESS) << at("SQLFreeHandle");
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, aDbc, &sY), SQL_SUCCESS);
        ASSERT_EQ(SQLSetStmtAttr(sY, DEFER_PREPARES, (SQLPOINTER)(uintptr_t)aDeferPrepares, 0), SQL_SUCCESS);
    } else {
        EXPECT_EQ(SQLExecDirect(sX, text("SELECT k FROM t9"), SQL_NTS), SQL_SUCCESS)
            << at("the query") << ": " << diagOf(SQL_HANDLE_STMT, sX);
        EXPECT_EQ(SQLFetch(sX), SQL_SUCCESS) << at("the query's fetch") << ": " << diagOf(SQL_HANDLE_STMT, sX);
        EXPECT_EQ(aHeld.mKind == HeldKind::CursorClosed ? SQLCloseCursor(sX) : SQLFreeStmt(sX, SQL_CLOSE), SQL_SUCCESS)
            << at("the close") << ": " << diagOf(SQL_HANDLE_STMT, sX);
        EXPECT_EQ(SQLFreeStmt(sX, SQL_RESET_PARAMS), SQL_SUCCESS);
    }
    // The failing call's own bindings: key 2, and its value.
    sKey = 2;
    const char *sSql = "INSERT INTO t9 (k, c) VALUES (?, ?)";
    switch (aFollower.mKind) {
    case FollowerKind::BoundTooLong:
    case FollowerKind::BoundNoNumber: {
        const bool sTooLong = aFollower.mKind == FollowerKind::BoundTooLong;
        std::strcpy(sValue, sTooLong ? kLong.c_str() : "abc");
        sSql = sTooLong ? "INSERT INTO t9 (k, c) VALUES (?, ?)" : "INSERT INTO t9 (k, n) VALUES (?, ?)";
        EXPECT_EQ(SQLBindParameter(sY, 2, SQL_PARAM_INPUT, SQL_C_CHAR, sTooLong ? SQL_VARCHAR : SQL_INTEGER,
                                   sTooLong ? 20 : 0, 0, sValue, 0, &sLength),
                  SQL_SUCCESS);
    }
        [[fallthrough]];
    case FollowerKind::Unbound:
        EXPECT_EQ(SQLBindParameter(sY, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &sKey, 0, nullptr),
                  SQL_SUCCESS);
        break;
    case FollowerKind::NullText: sSql = nullptr; break;
    case FollowerKind::ServerError: sSql = "SELECT x FROM nosuch"; break;
    case FollowerKind::Duplicate: sSql = "INSERT INTO t9 (k, c) VALUES (1, 'again')"; break;
    case FollowerKind::Rollback:
    case FollowerKind::Commit:
    case FollowerKind::Disconnect: break;
    }
    if (aFollower.mKind == FollowerKind::Disconnect) {
        // The session ends, and the server rolls its open transaction back; the same
        // handle connects again.
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sY), SQL_SUCCESS) << at("SQLFreeHandle before SQLDisconnect");
        EXPECT_EQ(SQLDisconnect(aDbc), SQL_SUCCESS) << at(aFollower.mName) << ": " << diagOf(SQL_HANDLE_DBC, aDbc);
        mDone.clear();
        std::string sText = connectionString();
        EXPECT_EQ(SQLDriverConnect(aDbc, nullptr, text(sText.c_str()), SQL_NTS, nullptr, 0, nullptr,
                                   SQL_DRIVER_NOPROMPT),
                  SQL_SUCCESS)
            << at("the connect after SQLDisconnect") << ": " << diagOf(SQL_HANDLE_DBC, aDbc);
        EXPECT_EQ(SQLSetConnectAttr(aDbc, SQL_ATTR_PDO_DEFER_PROTOCOLS, (SQLPOINTER)aDefer, 0), SQL_SUCCESS);
        EXPECT_EQ(SQLSetConnectAttr(aDbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0), SQL_SUCCESS);
        sY = nullptr;
    } else if (aFollower.mState == nullptr) {
        const bool sRollback = aFollower.mKind == FollowerKind::Rollback;
        EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, aDbc, sRollback ? SQL_ROLLBACK : SQL_COMMIT), SQL_SUCCESS)
            << at(aFollower.mName) << ": " << diagOf(SQL_HANDLE_DBC, aDbc);
        if (sRollback) {
            mDone.clear();
        }
    } else {
        SQLCHAR  *sText = sSql == nullptr ? nullptr : text(sSql);
        SQLRETURN sFailed = SQL_SUCCESS;
        if (aWay.mDirect) {
            sFailed = SQLExecDirect(sY, sText, SQL_NTS);
        } else {
            sFailed = SQLPrepare(sY, sText, SQL_NTS);
            if (SQL_SUCCEEDED(sFailed)) {
                sFailed = SQLExecute(sY);
            }
        }
        EXPECT_EQ(sFailed, SQL_ERROR) << at(aFollower.mName);
        expectOnly(sY, aFollower.mState, at(aFollower.mName));
    }
    if (sY != nullptr) {
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sY), SQL_SUCCESS) << at("SQLFreeHandle of the failing call's statement");
    }
    queriesAndALaterExecution(aDbc, aDeferPrepares);
    commitAndRead(aDbc);
}

// A request a connection holds for its next one (a statement's free, a cursor's close)
// goes with the next call whatever that call meets: a refusal by the driver before
// anything is sent, one by the server, or the end of the transaction.
TEST_P(ExecRefusal, HeldRequestsBeforeAFailingCallLeaveTheConnectionInStep)
{
    for (uintptr_t sDefer : {0u, 1u, 2u}) {
        SQLHDBC sDbc = openManual(sDefer);
        for (const Held &sHeld : kHelds) {
            for (const Follower &sFollower : kFollowers) {
                for (const Way &sWay : kWays) {
                    if (sWay.mDirect && sFollower.mState == nullptr) {
                        continue;
                    }
                    for (bool sDeferPrepares : {false, true}) {
                        runOne(&sDbc, sDefer, std::string(sHeld.mName) + ", then " + sFollower.mName + ", " + sWay.mName,
                               sDeferPrepares, [&](SQLHDBC aDbc) {
                                   runHeld(aDbc, sHeld, sFollower, sWay, sDeferPrepares, sDefer);
                               });
                    }
                }
            }
        }
        closeOpened(sDbc, false);
    }
}

// An array whose values at execution add up to more than one block of the link: 300 rows
// of a 250-byte value each. Over IPCDA, whose requests share one block per connection,
// the array outgrows it near its 113th row.
constexpr int kLongValue = 250;

// How the long array ends at its last row's stop, or what it meets before.
enum class LongEnd { Finished, RefusedPiece, Cancelled, Freed, OtherStatement, OtherThenCancelled, Unfit };
struct LongEnding {
    const char *mName;
    LongEnd     mEnd;
};
constexpr LongEnding kLongEndings[] = {{"finished", LongEnd::Finished},
                                       {"a piece of the last row refused (HY090)", LongEnd::RefusedPiece},
                                       {"SQLCancel at the last row", LongEnd::Cancelled},
                                       {"SQLFreeHandle at the last row", LongEnd::Freed},
                                       {"another statement at the last row, then finished", LongEnd::OtherStatement},
                                       {"another statement at the last row, then SQLCancel", LongEnd::OtherThenCancelled},
                                       {"row 250's value larger than an IPCDA block", LongEnd::Unfit}};
// The row of the value the Unfit ending puts, and its length: a request of it, alone in
// IPCDA's shared block, leaves no room for the message's closing byte.
constexpr int kUnfitRow = 250;
constexpr int kUnfitValue = 32700;

// Key aKey's value: the key's digits, zero-filled to aLength bytes (kLongValue, or
// kUnfitValue for the Unfit ending's row).
std::string longValue(SQLINTEGER aKey, size_t aLength)
{
    std::string sDigits = std::to_string(aKey);
    return std::string(aLength - sDigits.size(), '0') + sDigits;
}

void ExecRefusal::longRowsThatRan(const std::string &aWhere)
{
    int sRan = 0;
    while (sRan < kLongRows && mLongStatus[sRan] == S) {
        sRan++;
    }
    for (int i = sRan; i < kLongRows; i++) {
        EXPECT_EQ(mLongStatus[i], U) << aWhere << ": row " << i + 1 << "'s status, after " << sRan
                                     << " rows that ran";
    }
    // The count counts the rows that ran: those that stay, or, where the give-up undid
    // them all, the rows before the last stop that ran and were undone.
    if (sRan > 0) {
        EXPECT_EQ(mProcessed, (SQLULEN)sRan) << aWhere << ": the processed count";
    } else {
        EXPECT_LT(mProcessed, (SQLULEN)kLongRows) << aWhere << ": the processed count";
    }
    for (int i = 0; i < sRan; i++) {
        mLongDone.push_back(std::to_string(mLongKeys[i]));
    }
}

bool ExecRefusal::longExecution(SQLHDBC aDbc, SQLHSTMT aStmt, const LongEnding &aEnding, const Way &aWay, SQLINTEGER aFirstKey)
{
    for (int i = 0; i < kLongRows; i++) {
        mLongKeys[i] = aFirstKey + i;
        mLongAtExec[i] = SQL_DATA_AT_EXEC;
        mLongStatus[i] = 9;
    }
    mProcessed = 99;
    const char *sSql = "INSERT INTO te (k, e) VALUES (?, ?)";
    SQLRETURN   sRc = aWay.mDirect ? SQLExecDirect(aStmt, text(sSql), SQL_NTS) : SQLExecute(aStmt);
    EXPECT_EQ(sRc, SQL_NEED_DATA) << at("the execution") << ": " << diagOf(SQL_HANDLE_STMT, aStmt);
    for (int sRow = 0; sRow < kLongRows && sRc == SQL_NEED_DATA; sRow++) {
        const std::string sCall = "SQLParamData for row " + std::to_string(sRow + 1);
        SQLPOINTER        sToken = nullptr;
        sRc = SQLParamData(aStmt, &sToken);
        if (sRc != SQL_NEED_DATA) {
            // Only a request no IPCDA block holds ends the array early: the rows before it
            // that ran say so.
            const bool sUnfit = aEnding.mEnd == LongEnd::Unfit && sRow == kUnfitRow && zeph::test::isIpcda(link());
            EXPECT_TRUE(sUnfit) << at(sCall) << ": " << sRc << " " << diagOf(SQL_HANDLE_STMT, aStmt);
            EXPECT_EQ(sRc, SQL_ERROR) << at(sCall);
            EXPECT_EQ(recordsOf(aStmt),
                      std::vector<std::string>{"-1 HY000 Exceeding message size for maximum size of IPCDA buffer(32768)."})
                << at(sCall);
            longRowsThatRan(at(sCall));
            return true;
        }
        EXPECT_EQ(sToken, (SQLPOINTER)mLongToken) << at(sCall);
        EXPECT_EQ(mProcessed, (SQLULEN)sRow + 1) << at(sCall);
        const bool sOther = aEnding.mEnd == LongEnd::OtherStatement || aEnding.mEnd == LongEnd::OtherThenCancelled;
        if (sRow + 1 == kLongRows && sOther) {
            // Another statement of the connection runs while the array waits; where the
            // array's requests already left in part (the link's blocks), it is refused.
            SQLHSTMT sOther = nullptr;
            EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, aDbc, &sOther), SQL_SUCCESS);
            SQLRETURN sOtherRc = SQLExecDirect(sOther, text("INSERT INTO te (k, e) VALUES (5000, 'other')"), SQL_NTS);
            if (SQL_SUCCEEDED(sOtherRc)) {
                mLongDone.push_back("5000");
            } else {
                EXPECT_EQ(statesOf(sOther), std::vector<std::string>{"-1 HY010"}) << at(aEnding.mName);
            }
            EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sOther), SQL_SUCCESS);
        }
        const bool sGivesUp = aEnding.mEnd == LongEnd::RefusedPiece || aEnding.mEnd == LongEnd::Cancelled ||
                              aEnding.mEnd == LongEnd::Freed || aEnding.mEnd == LongEnd::OtherThenCancelled;
        if (sRow + 1 == kLongRows && sGivesUp) {
            const std::string sEnd = aEnding.mName;
            switch (aEnding.mEnd) {
            case LongEnd::RefusedPiece:
                EXPECT_EQ(SQLPutData(aStmt, sToken, -7), SQL_ERROR) << at(sEnd);
                EXPECT_EQ(statesOf(aStmt), std::vector<std::string>{"-1 HY090"}) << at(sEnd);
                break;
            case LongEnd::Cancelled:
            case LongEnd::OtherThenCancelled:
                EXPECT_TRUE(SQL_SUCCEEDED(SQLCancel(aStmt))) << at(sEnd) << ": " << diagOf(SQL_HANDLE_STMT, aStmt);
                break;
            default:  // LongEnd::Freed
                EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, aStmt), SQL_SUCCESS) << at(sEnd);
                return false;  // no call reports a row of it
            }
            longRowsThatRan(at(sEnd));
            return true;
        }
        const bool        sUnfit = aEnding.mEnd == LongEnd::Unfit && sRow + 1 == kUnfitRow;
        const std::string sValue = longValue(mLongKeys[sRow], sUnfit ? kUnfitValue : kLongValue);
        EXPECT_EQ(SQLPutData(aStmt, (SQLPOINTER)sValue.c_str(), (SQLLEN)sValue.size()), SQL_SUCCESS)
            << at("SQLPutData of row " + std::to_string(sRow + 1)) << ": " << diagOf(SQL_HANDLE_STMT, aStmt);
    }
    if (sRc == SQL_NEED_DATA) {
        SQLPOINTER sToken = nullptr;
        sRc = SQLParamData(aStmt, &sToken);
    }
    EXPECT_EQ(sRc, SQL_SUCCESS) << at("the last SQLParamData") << ": " << diagOf(SQL_HANDLE_STMT, aStmt);
    EXPECT_EQ(mProcessed, (SQLULEN)kLongRows) << at("the last SQLParamData");
    for (int i = 0; i < kLongRows; i++) {
        EXPECT_EQ(mLongStatus[i], S) << at("the last SQLParamData") << ": row " << i + 1 << "'s status";
        if (mLongStatus[i] == S) {
            mLongDone.push_back(std::to_string(mLongKeys[i]));
        }
    }
    return true;
}

void ExecRefusal::runLong(SQLHDBC aDbc, const LongEnding &aEnding, const Way &aWay, bool aDeferPrepares)
{
    mDone.clear();
    mLongDone.clear();
    mAgain = false;
    SQLHSTMT sStmt = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, aDbc, &sStmt), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(sStmt, DEFER_PREPARES, (SQLPOINTER)(uintptr_t)aDeferPrepares, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(sStmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)(uintptr_t)kLongRows, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(sStmt, SQL_ATTR_PARAM_STATUS_PTR, mLongStatus, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(sStmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &mProcessed, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(sStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, mLongKeys, 0, nullptr),
              SQL_SUCCESS);
    // Bound as long as any value a piece may carry: no value is refused for its length.
    ASSERT_EQ(SQLBindParameter(sStmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 32768, 0, mLongToken, 0,
                               mLongAtExec),
              SQL_SUCCESS);
    if (!aWay.mDirect) {
        EXPECT_EQ(SQLPrepare(sStmt, text("INSERT INTO te (k, e) VALUES (?, ?)"), SQL_NTS), SQL_SUCCESS)
            << at("SQLPrepare") << ": " << diagOf(SQL_HANDLE_STMT, sStmt);
    }
    const bool sKept = longExecution(aDbc, sStmt, aEnding, aWay, 1);
    ASSERT_NO_FATAL_FAILURE(queriesAndALaterExecution(aDbc, aDeferPrepares));
    if (sKept) {
        mAgain = true;
        (void)longExecution(aDbc, sStmt, kLongEndings[0], aWay, 1001);
        mAgain = false;
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS) << at("SQLFreeHandle of the statement");
    }
    longStoredAsReported(aDbc);
}

// Whatever ends it, an array of values at execution larger than a block of the link ends
// with every row that ran reported and every row reported stored, and the connection
// goes on in step.
TEST_P(ExecRefusal, AnArrayLargerThanABlockReportsWhatRan)
{
    for (uintptr_t sDefer : {0u, 1u, 2u}) {
        SQLHDBC sDbc = openManual(sDefer);
        for (const LongEnding &sEnding : kLongEndings) {
            for (const Way &sWay : kWays) {
                for (bool sDeferPrepares : {false, true}) {
                    runOne(&sDbc, sDefer, std::string("300 rows, ") + sEnding.mName + ", " + sWay.mName,
                           sDeferPrepares, [&](SQLHDBC aDbc) { runLong(aDbc, sEnding, sWay, sDeferPrepares); });
                }
            }
        }
        closeOpened(sDbc, false);
    }
}

// The same 300 rows bound: one request carries the rows gathered, over as many blocks as
// it takes, or, over IPCDA, as many rows as a block holds, in a message each. Row 200,
// where the case says so, repeats row 1's key: it fails alone, or, in an atomic array,
// undoes the whole array. Where row 300's value comes at execution instead and the
// array is given up at its stop, the bound rows that went before it, in as many
// messages as they took, are undone with it or reported done.
TEST_P(ExecRefusal, ABoundArrayLargerThanABlockRunsEveryRow)
{
    constexpr int kDuplicateRow = 200;
    const struct {
        const char *mName;
        bool        mDuplicate;
        bool        mAtomic;
        bool        mCancelAtLast = false;  // row 300's value at execution, SQLCancel at its stop
    } kCases[] = {{"every row good", false, false},
                  {"row 200 a duplicate key", true, false},
                  {"an atomic array", false, true},
                  {"an atomic array, row 200 a duplicate key", true, true},
                  {"row 300's value at execution, SQLCancel at its stop", false, false, true}};
    std::vector<char> sValues((size_t)kLongRows * (kLongValue + 1));
    std::vector<SQLLEN> sLengths(kLongRows);
    SQLHDBC sDbc = openManual(0);
    for (const auto &sCase : kCases) {
        for (const Way &sWay : kWays) {
            runOne(&sDbc, 0, std::string("300 rows bound, ") + sCase.mName + ", " + sWay.mName, false, [&](SQLHDBC aDbc) {
                mDone.clear();
                mLongDone.clear();
                SQLHSTMT sStmt = nullptr;
                ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, aDbc, &sStmt), SQL_SUCCESS);
                ASSERT_EQ(SQLSetStmtAttr(sStmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)(uintptr_t)kLongRows, 0),
                          SQL_SUCCESS);
                ASSERT_EQ(SQLSetStmtAttr(sStmt, SQL_ATTR_PARAM_STATUS_PTR, mLongStatus, 0), SQL_SUCCESS);
                ASSERT_EQ(SQLSetStmtAttr(sStmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &mProcessed, 0), SQL_SUCCESS);
                ASSERT_EQ(SQLSetStmtAttr(sStmt, SQL_ATTR_ATOMIC_ARRAY, (SQLPOINTER)(uintptr_t)sCase.mAtomic, 0),
                          SQL_SUCCESS);
                for (int i = 0; i < kLongRows; i++) {
                    mLongKeys[i] = sCase.mDuplicate && i + 1 == kDuplicateRow ? 1 : i + 1;
                    std::strcpy(&sValues[(size_t)i * (kLongValue + 1)], longValue(mLongKeys[i], kLongValue).c_str());
                    mLongStatus[i] = 9;
                }
                mProcessed = 99;
                std::fill(sLengths.begin(), sLengths.end(), SQL_NTS);
                if (sCase.mCancelAtLast) {
                    sLengths.back() = SQL_DATA_AT_EXEC;
                }
                ASSERT_EQ(SQLBindParameter(sStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, mLongKeys, 0,
                                           nullptr),
                          SQL_SUCCESS);
                ASSERT_EQ(SQLBindParameter(sStmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 300, 0, sValues.data(),
                                           kLongValue + 1, sLengths.data()),
                          SQL_SUCCESS);
                const char *sSql = "INSERT INTO te (k, e) VALUES (?, ?)";
                SQLRETURN   sRc = sWay.mDirect ? SQLExecDirect(sStmt, text(sSql), SQL_NTS)
                                               : (SQLPrepare(sStmt, text(sSql), SQL_NTS), SQLExecute(sStmt));
                if (sCase.mCancelAtLast) {
                    SQLPOINTER sToken = nullptr;
                    EXPECT_EQ(sRc, SQL_NEED_DATA) << at("the execution") << ": " << diagOf(SQL_HANDLE_STMT, sStmt);
                    EXPECT_EQ(SQLParamData(sStmt, &sToken), SQL_NEED_DATA) << at("SQLParamData for row 300");
                    EXPECT_TRUE(SQL_SUCCEEDED(SQLCancel(sStmt))) << at("SQLCancel") << ": "
                                                                 << diagOf(SQL_HANDLE_STMT, sStmt);
                    longRowsThatRan(at("SQLCancel at row 300's stop"));
                } else {
                    EXPECT_EQ(sRc, sCase.mDuplicate ? SQL_ERROR : SQL_SUCCESS) << at("the execution") << ": "
                                                                               << diagOf(SQL_HANDLE_STMT, sStmt);
                    if (sCase.mDuplicate && sCase.mAtomic) {
                        // The array ends at its failure: rows after it may never have gone.
                        EXPECT_GE(mProcessed, (SQLULEN)kDuplicateRow) << at("the execution");
                        EXPECT_LE(mProcessed, (SQLULEN)kLongRows) << at("the execution");
                    } else {
                        EXPECT_EQ(mProcessed, (SQLULEN)kLongRows) << at("the execution");
                    }
                    const SQLUSMALLINT sOthers = sCase.mDuplicate && sCase.mAtomic ? U : S;
                    for (int i = 0; i < kLongRows; i++) {
                        const SQLUSMALLINT sExpected = sCase.mDuplicate && i + 1 == kDuplicateRow ? E : sOthers;
                        EXPECT_EQ(mLongStatus[i], sExpected) << at("the execution") << ": row " << i + 1 << "'s status";
                        if (mLongStatus[i] == S) {
                            mLongDone.push_back(std::to_string(mLongKeys[i]));
                        }
                    }
                    if (sCase.mDuplicate) {
                        EXPECT_EQ(statesOf(sStmt), std::vector<std::string>{std::to_string(kDuplicateRow) + " 23000"})
                            << at("the execution");
                    }
                }
                EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
                ASSERT_NO_FATAL_FAILURE(queriesAndALaterExecution(aDbc, false));
                longStoredAsReported(aDbc);
            });
        }
    }
    closeOpened(sDbc, false);
}

// The long array's rows from row 1 on, each row's value as long as its key zero-filled
// to kLongValue bytes, at execution or bound; row aRollback's value (0: none) is the one
// te's trigger rolls the transaction back at.
void ExecRefusal::fillLong(std::vector<char> &aValues, std::vector<SQLLEN> &aLengths, bool aAtExec, int aRollback)
{
    aValues.assign((size_t)kLongRows * (kLongValue + 1), 0);
    aLengths.assign(kLongRows, aAtExec ? SQL_DATA_AT_EXEC : SQL_NTS);
    for (int i = 0; i < kLongRows; i++) {
        mLongKeys[i] = i + 1;
        const std::string sValue = i + 1 == aRollback ? "rollback" : longValue(mLongKeys[i], kLongValue);
        std::memcpy(&aValues[(size_t)i * (kLongValue + 1)], sValue.c_str(), sValue.size() + 1);
        mLongStatus[i] = 9;
    }
    mProcessed = 99;
}

// Binds and prepares the long insert on aStmt over aValues and aLengths (fillLong).
void ExecRefusal::prepareLong(SQLHSTMT aStmt, std::vector<char> &aValues, std::vector<SQLLEN> &aLengths, bool aAtomic)
{
    ASSERT_EQ(SQLSetStmtAttr(aStmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)(uintptr_t)kLongRows, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(aStmt, SQL_ATTR_PARAM_STATUS_PTR, mLongStatus, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(aStmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &mProcessed, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(aStmt, SQL_ATTR_ATOMIC_ARRAY, (SQLPOINTER)(uintptr_t)aAtomic, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(aStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, mLongKeys, 0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(aStmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 300, 0, aValues.data(),
                               kLongValue + 1, aLengths.data()),
              SQL_SUCCESS);
    ASSERT_EQ(SQLPrepare(aStmt, text("INSERT INTO te (k, e) VALUES (?, ?)"), SQL_NTS), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, aStmt);
}

// The rows of te another connection reads after the COMMIT: exactly those a call reported
// done (mLongDone), each with the value put for it (another statement's row 5000 its own).
void ExecRefusal::longStoredAsReported(SQLHDBC aDbc)
{
    commitAndRead(aDbc);
    std::sort(mLongDone.begin(), mLongDone.end());
    std::vector<std::string> sStored =
        rowsOn(mDbc, "SELECT k FROM te WHERE e = printf('%0*d', length(e), k) OR k = 5000 AND e = 'other'");
    std::sort(sStored.begin(), sStored.end());
    EXPECT_EQ(sStored, mLongDone) << at("the rows another connection reads, against the rows reported done");
    EXPECT_EQ(rowsOn(mDbc, "SELECT count(*) FROM te"), std::vector<std::string>{std::to_string(sStored.size())})
        << at("every stored row has the value put for it");
    run("DELETE FROM te");
}

// A row of the long array rolls the transaction back (te's trigger), in the first block of
// rows, a later one, or none (the control): where the link's block ends the message early,
// the rows of that message after the rolled-back row ran in the next transaction and the
// array goes no further. The call fails with the server's record, naming the row; the rows
// up to it say SQL_PARAM_ERROR, an ordinary array's rows after it that ran
// SQL_PARAM_SUCCESS (an atomic array's SQL_PARAM_UNUSED: the unit went with the rollback),
// the rest SQL_PARAM_UNUSED; the processed count ends at the last row that went; another
// connection reads after the COMMIT exactly the rows reported done. An atomic array of
// values at execution fills two blocks of rows that no reply answers.
TEST_P(ExecRefusal, AnArrayLargerThanABlockWhoseRowRollsTheTransactionBack)
{
    std::vector<char>   sValues;
    std::vector<SQLLEN> sLengths;
    for (uintptr_t sDefer : {0u, 2u}) {
        SQLHDBC sDbc = openManual(sDefer);
        for (bool sAtExec : {true, false}) {
            for (bool sAtomic : {false, true}) {
                for (int sRollback : {0, 50, 150}) {
                    // The prepare deferred to the execution's first message, for the later
                    // rolled-back row.
                    const bool        sDeferPrepares = sRollback == 150;
                    const std::string sName = std::string(sAtExec ? "values at execution" : "values bound") +
                                              (sAtomic ? ", atomic" : "") + ", row " + std::to_string(sRollback) +
                                              " rolls the transaction back";
                    runOne(&sDbc, sDefer, sName, sDeferPrepares, [&](SQLHDBC aDbc) {
                        mDone.clear();
                        mLongDone.clear();
                        SQLHSTMT sStmt = nullptr;
                        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, aDbc, &sStmt), SQL_SUCCESS);
                        ASSERT_EQ(SQLSetStmtAttr(sStmt, DEFER_PREPARES, (SQLPOINTER)(uintptr_t)sDeferPrepares, 0),
                                  SQL_SUCCESS);
                        fillLong(sValues, sLengths, sAtExec, sRollback);
                        ASSERT_NO_FATAL_FAILURE(prepareLong(sStmt, sValues, sLengths, sAtomic));
                        SQLRETURN sRc = SQLExecute(sStmt);
                        for (int sRound = 0; sRc == SQL_NEED_DATA && sRound <= kLongRows; sRound++) {
                            SQLPOINTER sToken = nullptr;
                            sRc = SQLParamData(sStmt, &sToken);
                            if (sRc == SQL_NEED_DATA) {
                                const char *sValue = &sValues[(size_t)(mProcessed - 1) * (kLongValue + 1)];
                                EXPECT_EQ(SQLPutData(sStmt, (SQLPOINTER)sValue, SQL_NTS), SQL_SUCCESS)
                                    << at("SQLPutData of row " + std::to_string(mProcessed)) << ": "
                                    << diagOf(SQL_HANDLE_STMT, sStmt);
                            }
                        }
                        if (sRollback == 0) {
                            EXPECT_EQ(sRc, SQL_SUCCESS) << at("the execution") << ": " << diagOf(SQL_HANDLE_STMT, sStmt);
                            EXPECT_EQ(mProcessed, (SQLULEN)kLongRows) << at("the execution");
                        } else {
                            EXPECT_EQ(sRc, SQL_ERROR) << at("the execution");
                            EXPECT_EQ(recordsOf(sStmt), std::vector<std::string>{std::to_string(sRollback) + " " +
                                                                                 kTriggerRecord})
                                << at("the execution");
                            EXPECT_GE(mProcessed, (SQLULEN)sRollback) << at("the execution");
                            EXPECT_LE(mProcessed, (SQLULEN)kLongRows) << at("the execution");
                        }
                        for (int i = 0; i < kLongRows; i++) {
                            const int          sRow = i + 1;
                            const SQLUSMALLINT sExpected = sRow <= sRollback                        ? E
                                                           : sAtomic && sRollback != 0             ? U
                                                           : sRow <= (int)mProcessed               ? S
                                                                                                   : U;
                            EXPECT_EQ(mLongStatus[i], sExpected) << at("the execution") << ": row " << sRow
                                                                 << "'s status, processed " << mProcessed;
                            if (mLongStatus[i] == S) {
                                mLongDone.push_back(std::to_string(mLongKeys[i]));
                            }
                        }
                        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
                        ASSERT_NO_FATAL_FAILURE(queriesAndALaterExecution(aDbc, sDeferPrepares));
                        longStoredAsReported(aDbc);
                    });
                }
            }
        }
        closeOpened(sDbc, false);
    }
}

// The long array bound, its keys as text, row 200's key "abc", which the driver refuses
// (22018) in the middle of the rows a block holds: outside an atomic array it fails alone
// and every other row runs, over as many messages as the link's block takes; an atomic
// array ends at it, sends nothing more, and nothing of it stays. Another connection reads after the COMMIT
// exactly the rows reported done.
TEST_P(ExecRefusal, ABoundArrayLargerThanABlockWithARowTheDriverRefuses)
{
    constexpr int       kRefusedRow = 200;
    std::vector<char>   sValues;
    std::vector<SQLLEN> sLengths;
    char                sKeys[kLongRows][8] = {};
    SQLHDBC             sDbc = openManual(0);
    for (bool sAtomic : {false, true}) {
        runOne(&sDbc, 0, std::string("300 rows bound, row 200's key refused") + (sAtomic ? ", atomic" : ""), false,
               [&](SQLHDBC aDbc) {
                   mDone.clear();
                   mLongDone.clear();
                   SQLHSTMT sStmt = nullptr;
                   ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, aDbc, &sStmt), SQL_SUCCESS);
                   fillLong(sValues, sLengths, false, 0);
                   ASSERT_NO_FATAL_FAILURE(prepareLong(sStmt, sValues, sLengths, sAtomic));
                   for (int i = 0; i < kLongRows; i++) {
                       std::snprintf(sKeys[i], sizeof(sKeys[i]), "%s",
                                     i + 1 == kRefusedRow ? "abc" : std::to_string(mLongKeys[i]).c_str());
                   }
                   ASSERT_EQ(SQLBindParameter(sStmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_INTEGER, 0, 0, sKeys,
                                              sizeof(sKeys[0]), nullptr),
                             SQL_SUCCESS);
                   EXPECT_EQ(SQLExecute(sStmt), SQL_ERROR) << at("the execution");
                   EXPECT_EQ(statesOf(sStmt), std::vector<std::string>{std::to_string(kRefusedRow) + " 22018"})
                       << at("the execution");
                   // An atomic array sends nothing after the row that ended it.
                   EXPECT_EQ(mProcessed, (SQLULEN)(sAtomic ? kRefusedRow : kLongRows)) << at("the execution");
                   for (int i = 0; i < kLongRows; i++) {
                       const SQLUSMALLINT sExpected = i + 1 == kRefusedRow ? E : sAtomic ? U : S;
                       EXPECT_EQ(mLongStatus[i], sExpected) << at("the execution") << ": row " << i + 1 << "'s status";
                       if (mLongStatus[i] == S) {
                           mLongDone.push_back(std::to_string(mLongKeys[i]));
                       }
                   }
                   EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
                   ASSERT_NO_FATAL_FAILURE(queriesAndALaterExecution(aDbc, false));
                   longStoredAsReported(aDbc);
               });
    }
    closeOpened(sDbc, false);
}

// How the long array waiting at its stop ends once another statement met the server's
// rollback there.
enum class LongAfter { Finish, Cancel, RefusedPiece, Close, FreeHandle, EndTran };

// The long array of values at execution waits at row 200's stop, its earlier rows gone to
// the server (over IPCDA in the messages its block ended early), when another statement of
// the connection meets the server's rollback; then A2, a three-row array of values at
// execution begun after it, stops at its second row. The rows of A that ran, read on A's
// own connection at the stop, went with the rollback: A sends nothing more, its next data
// call fails with the server's record (SQLCancel says none of its rows stays), those rows
// say SQL_PARAM_ERROR and the rest SQL_PARAM_UNUSED, the processed count counts them, and
// nothing of A is stored; A2, finished after A's end, stores its rows. Where the
// connection holds A's rows (a block of them already left), another statement is refused
// until A ends, and A runs whole.
TEST_P(ExecRefusal, AnArrayLargerThanABlockWaitingWhenTheServerRollsBack)
{
    constexpr int kStop = 200;
    const struct {
        const char *mName;
        LongAfter   mEnd;
    } kEnds[] = {{"finished", LongAfter::Finish},
                 {"SQLCancel", LongAfter::Cancel},
                 {"a piece refused", LongAfter::RefusedPiece},
                 {"SQLFreeStmt(SQL_CLOSE), then SQLCancel", LongAfter::Close},
                 {"SQLFreeHandle", LongAfter::FreeHandle},
                 {"SQLEndTran at the stop, then finished", LongAfter::EndTran}};
    std::vector<char>   sValues;
    std::vector<SQLLEN> sLengths;
    for (uintptr_t sDefer : {0u, 1u, 2u}) {
        SQLHDBC sDbc = openManual(sDefer);
        for (const auto &sEnd : kEnds) {
            runOne(&sDbc, sDefer, std::string("300 rows at execution, A ") + sEnd.mName, false, [&](SQLHDBC aDbc) {
                mDone.clear();
                mLongDone.clear();
                SQLHSTMT sStmt = nullptr;
                ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, aDbc, &sStmt), SQL_SUCCESS);
                fillLong(sValues, sLengths, true, 0);
                ASSERT_NO_FATAL_FAILURE(prepareLong(sStmt, sValues, sLengths, false));
                SQLRETURN  sRc = SQLExecute(sStmt);
                SQLPOINTER sToken = nullptr;
                for (int sRow = 1; sRc == SQL_NEED_DATA; sRow++) {
                    sRc = SQLParamData(sStmt, &sToken);
                    ASSERT_EQ(sRc, SQL_NEED_DATA) << at("SQLParamData for row " + std::to_string(sRow)) << ": "
                                                  << diagOf(SQL_HANDLE_STMT, sStmt);
                    ASSERT_EQ(mProcessed, (SQLULEN)sRow);
                    if (sRow == kStop) {
                        break;
                    }
                    EXPECT_EQ(SQLPutData(sStmt, &sValues[(size_t)(sRow - 1) * (kLongValue + 1)], SQL_NTS), SQL_SUCCESS)
                        << at("SQLPutData of row " + std::to_string(sRow)) << ": " << diagOf(SQL_HANDLE_STMT, sStmt);
                }
                // What of A ran, as its own transaction holds it; a connection that holds A's
                // message refuses the query.
                SQLHSTMT sB = nullptr;
                ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, aDbc, &sB), SQL_SUCCESS);
                const bool sHeld = SQLExecDirect(sB, text("SELECT count(*) FROM te"), SQL_NTS) == SQL_ERROR;
                SQLINTEGER sRan = 0;
                if (sHeld) {
                    EXPECT_EQ(statesOf(sB), std::vector<std::string>{"-1 HY010"}) << at("the query at A's stop");
                } else {
                    EXPECT_EQ(SQLFetch(sB), SQL_SUCCESS);
                    EXPECT_EQ(SQLGetData(sB, 1, SQL_C_SLONG, &sRan, 0, nullptr), SQL_SUCCESS);
                }
                EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sB), SQL_SUCCESS);
                SQLHSTMT sA2 = nullptr;
                SQLINTEGER sA2Keys[kRows] = {7001, 7002, 7003};
                SQLLEN     sA2AtExec[kRows] = {SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC};
                char       sA2Token[8] = {};
                SQLPOINTER sA2Asked = nullptr;
                if (!sHeld) {
                    rollBackOn(aDbc);
                    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, aDbc, &sA2), SQL_SUCCESS);
                    ASSERT_EQ(SQLSetStmtAttr(sA2, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)(uintptr_t)kRows, 0), SQL_SUCCESS);
                    ASSERT_EQ(SQLBindParameter(sA2, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, sA2Keys, 0,
                                               nullptr),
                              SQL_SUCCESS);
                    ASSERT_EQ(SQLBindParameter(sA2, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 300, 0, sA2Token, 0,
                                               sA2AtExec),
                              SQL_SUCCESS);
                    ASSERT_EQ(SQLExecDirect(sA2, text("INSERT INTO te (k, e) VALUES (?, ?)"), SQL_NTS), SQL_NEED_DATA)
                        << at("A2") << ": " << diagOf(SQL_HANDLE_STMT, sA2);
                    for (int sRow = 1; sRow <= 2; sRow++) {
                        ASSERT_EQ(SQLParamData(sA2, &sA2Asked), SQL_NEED_DATA) << at("A2") << ": "
                                                                               << diagOf(SQL_HANDLE_STMT, sA2);
                        if (sRow == 1) {
                            ASSERT_EQ(SQLPutData(sA2, (SQLPOINTER) "7001", SQL_NTS), SQL_SUCCESS) << at("A2");
                        }
                    }
                }
                const bool sLost = sRan > 0;
                const std::string sValue = longValue(kStop, kLongValue);
                auto sFinish = [&] {
                    SQLRETURN sLast = SQLPutData(sStmt, (SQLPOINTER)sValue.c_str(), SQL_NTS);
                    for (int sRow = kStop + 1; sLast == SQL_SUCCESS && sRow <= kLongRows + 1; sRow++) {
                        sLast = SQLParamData(sStmt, &sToken);
                        if (sLast == SQL_NEED_DATA) {
                            sLast = SQLPutData(sStmt, &sValues[(size_t)(sRow - 1) * (kLongValue + 1)], SQL_NTS);
                        }
                    }
                    return sLast;
                };
                std::vector<std::string> sExpected;
                switch (sEnd.mEnd) {
                case LongAfter::EndTran:
                    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, aDbc, SQL_COMMIT), SQL_ERROR) << at(sEnd.mName);
                    [[fallthrough]];
                case LongAfter::Finish:
                    EXPECT_EQ(sFinish(), sLost ? SQL_ERROR : SQL_SUCCESS) << at(sEnd.mName) << ": "
                                                                          << diagOf(SQL_HANDLE_STMT, sStmt);
                    if (sLost) {
                        sExpected = {std::string("-1 ") + kTriggerRecord};
                    }
                    break;
                case LongAfter::Close:
                    EXPECT_EQ(SQLFreeStmt(sStmt, SQL_CLOSE), SQL_ERROR) << at(sEnd.mName);
                    [[fallthrough]];
                case LongAfter::Cancel:
                    EXPECT_EQ(SQLCancel(sStmt), sLost ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS) << at(sEnd.mName);
                    if (sLost) {
                        sExpected = {"-1 01000 The server rolled the transaction back while the execution waited: "
                                     "none of its rows stays."};
                    }
                    break;
                case LongAfter::RefusedPiece:
                    EXPECT_EQ(SQLPutData(sStmt, sToken, -7), SQL_ERROR) << at(sEnd.mName);
                    sExpected = {sLost ? std::string("-1 ") + kTriggerRecord
                                       : std::string("-1 HY090 Invalid string or buffer length : -7.")};
                    break;
                case LongAfter::FreeHandle:
                    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS) << at(sEnd.mName);
                    sStmt = nullptr;
                    break;
                }
                if (sStmt != nullptr) {
                    EXPECT_EQ(recordsOf(sStmt), sExpected) << at(sEnd.mName);
                    const bool sFinished = !sLost && (sEnd.mEnd == LongAfter::Finish || sEnd.mEnd == LongAfter::EndTran);
                    for (int i = 0; i < kLongRows; i++) {
                        const SQLUSMALLINT sStatus = sFinished ? S : i < sRan ? E : U;
                        EXPECT_EQ(mLongStatus[i], sStatus) << at(sEnd.mName) << ": row " << i + 1 << "'s status, "
                                                           << sRan << " rows ran before the rollback";
                        if (mLongStatus[i] == S) {
                            mLongDone.push_back(std::to_string(mLongKeys[i]));
                        }
                    }
                    // Given up where none of its rows was lost, the count counts the rows that
                    // went, undone since.
                    if (sFinished || sLost) {
                        EXPECT_EQ(mProcessed, sFinished ? (SQLULEN)kLongRows : (SQLULEN)sRan) << at(sEnd.mName);
                    } else {
                        EXPECT_LT(mProcessed, (SQLULEN)kStop) << at(sEnd.mName);
                    }
                    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
                }
                if (sA2 != nullptr) {
                    EXPECT_EQ(SQLPutData(sA2, (SQLPOINTER) "7002", SQL_NTS), SQL_SUCCESS) << at("A2") << ": "
                                                                                        << diagOf(SQL_HANDLE_STMT, sA2);
                    EXPECT_EQ(SQLParamData(sA2, &sA2Asked), SQL_NEED_DATA) << at("A2");
                    EXPECT_EQ(SQLPutData(sA2, (SQLPOINTER) "7003", SQL_NTS), SQL_SUCCESS) << at("A2");
                    EXPECT_EQ(SQLParamData(sA2, &sA2Asked), SQL_SUCCESS) << at("A2") << ": "
                                                                         << diagOf(SQL_HANDLE_STMT, sA2);
                    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sA2), SQL_SUCCESS);
                    mLongDone.insert(mLongDone.end(), {"7001", "7002", "7003"});
                }
                ASSERT_NO_FATAL_FAILURE(queriesAndALaterExecution(aDbc, false));
                longStoredAsReported(aDbc);
            });
        }
        closeOpened(sDbc, false);
    }
}

// The server rolls the whole transaction back at a row of an array and goes on with the
// rows after it, in the next transaction: a trigger's RAISE(ROLLBACK) on the row's value,
// or INSERT OR ROLLBACK of a key the transaction holds (the application's row before the
// array, which goes with it). Where the rows go to the server together (values bound, or
// at execution where the connection or the link holds them until the last value is in),
// the rows up to the last rolled-back row went with a rollback and only the rows after it
// stand: the mixed array. Where they go one at a time (values at execution,
// PDO_DEFER_PROTOCOLS 0 over a link that sends them at each stop), the execution ends at
// the first rolled-back row and sends nothing more. The statuses, the processed count,
// the total of affected rows and the records say so, and another connection reads after
// the COMMIT exactly the rows that stand, beside the application's row after the array.
// Over every link, and with a row's error placed before or after the other rows' results.
struct RollbackServer {
    const char      *mName;
    const TestLink  *mLink;
    SqlRowErrorPlace mPlace;
};
const RollbackServer kRollbackServers[] = {{"TCP", &kTcpLink, SqlRowErrorPlace::InPlace},
                                           {"UNIX", &kUnixLink, SqlRowErrorPlace::InPlace},
                                           {"IPC", &kIpcLink, SqlRowErrorPlace::InPlace},
                                           {"IPCDA", &kIpcdaLink, SqlRowErrorPlace::InPlace},
                                           {"TCPRowErrorsAfterRows", &kTcpLink, SqlRowErrorPlace::AfterRows},
                                           {"TCPRowErrorsBeforeRows", &kTcpLink, SqlRowErrorPlace::BeforeRows}};

// One execution of the array: its rows, the rows that roll the transaction back, how.
struct ArrayRun {
    int      mRows;
    unsigned mRolledBack;  // bit i: row i + 1 rolls the transaction back
    bool     mOrRollback;  // INSERT OR ROLLBACK of the held key; else the trigger's value
    bool     mAtExec;      // the values at execution; else bound
    bool     mDirect;
    bool     mDeferPrepares;
};
// What the calls reported.
struct ArrayOutcome {
    SQLRETURN                 mRc = SQL_SUCCESS;
    std::vector<std::string>  mRecords;
    std::vector<SQLUSMALLINT> mStatus;
    SQLULEN                   mProcessed = 0;
    SQLBIGINT                 mTotal = -1;
};

class ArrayRollback : public StatementTest, public ::testing::WithParamInterface<const RollbackServer *> {
protected:
    static constexpr SQLINTEGER kHeld = 40;  // the application's row before the array
    std::string initSql() const override { return kTable; }
    void configure(SqlServerConfig &aConfig) const override { aConfig.mRowErrorPlace = GetParam()->mPlace; }
    const TestLink &link() const override { return *GetParam()->mLink; }

    // aSql on a statement of its own on aDbc; its code.
    static SQLRETURN runOn(SQLHDBC aDbc, const char *aSql)
    {
        SQLHSTMT sStmt = nullptr;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, aDbc, &sStmt), SQL_SUCCESS);
        const SQLRETURN sRc = SQLExecDirect(sStmt, text(aSql), SQL_NTS);
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
        return sRc;
    }
    // A manual-commit connection with PDO_DEFER_PROTOCOLS aDefer.
    SQLHDBC openManual(uintptr_t aDefer)
    {
        SQLHDBC sDbc = openWithDefer(aDefer);
        EXPECT_EQ(SQLSetConnectAttr(sDbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0), SQL_SUCCESS);
        return sDbc;
    }
    // aRun on aStmt (bound and, unless aRun.mDirect, prepared by the first run), keys from
    // aFirstKey; rows rolling back by INSERT OR ROLLBACK take kHeld instead. Each value
    // at execution is put as SQLParamData asks for it.
    ArrayOutcome execute(SQLHSTMT aStmt, const ArrayRun &aRun, SQLINTEGER aFirstKey, bool aPrepare)
    {
        for (int i = 0; i < kRows; i++) {
            const bool sRolls = (aRun.mRolledBack & (1u << i)) != 0;
            const std::string sValue = sRolls && !aRun.mOrRollback ? "rollback" : "v" + std::to_string(aFirstKey + i);
            mKeys[i] = sRolls && aRun.mOrRollback ? kHeld : aFirstKey + i;
            std::snprintf(mValues[i], sizeof(mValues[i]), "%s", sValue.c_str());
            mLengths[i] = aRun.mAtExec ? SQL_DATA_AT_EXEC : SQL_NTS;
            mStatus[i] = 9;
        }
        mProcessed = 99;
        const char *sSql = aRun.mOrRollback ? "INSERT OR ROLLBACK INTO t9 (k, c) VALUES (?, ?)"
                                            : "INSERT INTO t9 (k, c) VALUES (?, ?)";
        if (aPrepare) {
            EXPECT_EQ(SQLSetStmtAttr(aStmt, DEFER_PREPARES, (SQLPOINTER)(uintptr_t)aRun.mDeferPrepares, 0), SQL_SUCCESS);
            EXPECT_EQ(SQLSetStmtAttr(aStmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)(uintptr_t)aRun.mRows, 0), SQL_SUCCESS);
            EXPECT_EQ(SQLSetStmtAttr(aStmt, SQL_ATTR_PARAM_STATUS_PTR, mStatus, 0), SQL_SUCCESS);
            EXPECT_EQ(SQLSetStmtAttr(aStmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &mProcessed, 0), SQL_SUCCESS);
            EXPECT_EQ(SQLBindParameter(aStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, mKeys, 0, nullptr),
                      SQL_SUCCESS);
            EXPECT_EQ(SQLBindParameter(aStmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, mValues,
                                       sizeof(mValues[0]), mLengths),
                      SQL_SUCCESS);
            if (!aRun.mDirect) {
                EXPECT_EQ(SQLPrepare(aStmt, text(sSql), SQL_NTS), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, aStmt);
            }
        }
        ArrayOutcome sOutcome;
        sOutcome.mRc = aRun.mDirect ? SQLExecDirect(aStmt, text(sSql), SQL_NTS) : SQLExecute(aStmt);
        for (int sRound = 0; sOutcome.mRc == SQL_NEED_DATA && sRound <= aRun.mRows; sRound++) {
            SQLPOINTER sToken = nullptr;
            sOutcome.mRc = SQLParamData(aStmt, &sToken);
            if (sOutcome.mRc == SQL_NEED_DATA) {
                const int sAsked = aRun.mRows == 1 ? 1 : (int)mProcessed;
                if (sAsked < 1 || sAsked > aRun.mRows) {
                    ADD_FAILURE() << "SQLParamData asks for row " << mProcessed;
                    break;
                }
                EXPECT_EQ(SQLPutData(aStmt, mValues[sAsked - 1], SQL_NTS), SQL_SUCCESS)
                    << "row " << sAsked << ": " << diagOf(SQL_HANDLE_STMT, aStmt);
            }
        }
        sOutcome.mRecords = recordsOf(aStmt);
        sOutcome.mStatus.assign(mStatus, mStatus + aRun.mRows);
        sOutcome.mProcessed = mProcessed;
        EXPECT_EQ(SQLGetStmtAttr(aStmt, SQL_ATTR_TOTAL_AFFECTED_ROWCOUNT, &sOutcome.mTotal, 0, nullptr), SQL_SUCCESS);
        return sOutcome;
    }
    // Rows whose values come at execution go one at a time where the connection sends
    // what a stop wrote and the link does not hold it.
    bool oneAtATime(const ArrayRun &aRun, uintptr_t aDefer) const
    {
        return aRun.mAtExec && aDefer == 0 && !zeph::test::isIpcda(link());
    }

    SQLINTEGER   mKeys[kRows] = {};
    char         mValues[kRows][16] = {};
    SQLLEN       mLengths[kRows] = {};
    SQLUSMALLINT mStatus[kRows] = {};
    SQLULEN      mProcessed = 0;
};

TEST_P(ArrayRollback, OnlyTheRowsAfterTheLastRolledBackRowStand)
{
    const struct {
        const char *mName;
        int         mRows;
        unsigned    mRolledBack;
    } kMasks[] = {{"one row", 1, 1u},       {"row 1 of 3", kRows, 1u},        {"row 2 of 3", kRows, 2u},
                  {"row 3 of 3", kRows, 4u}, {"rows 1 and 2 of 3", kRows, 3u}, {"rows 1 and 3 of 3", kRows, 5u}};
    const SQLHDBC sReader = connect();
    unsigned      sCase = 0;
    for (uintptr_t sDefer : {0u, 1u, 2u}) {
        SQLHDBC sDbc = openManual(sDefer);
        for (bool sAtExec : {false, true}) {
            for (const Way &sWay : kWays) {
                for (bool sDeferPrepares : {false, true}) {
                    for (const auto &sMask : kMasks) {
                        // INSERT OR ROLLBACK where one row rolls back, every other case; the
                        // trigger otherwise.
                        const bool     sOrRollback = (sMask.mRolledBack & (sMask.mRolledBack - 1)) == 0 && sCase++ % 2 == 0;
                        const ArrayRun sRun = {.mRows = sMask.mRows, .mRolledBack = sMask.mRolledBack,
                                               .mOrRollback = sOrRollback, .mAtExec = sAtExec,
                                               .mDirect = sWay.mDirect, .mDeferPrepares = sDeferPrepares};
                        SCOPED_TRACE(std::string(sMask.mName) + (sOrRollback ? " by INSERT OR ROLLBACK" : " by a trigger") +
                                     (sAtExec ? ", values at execution" : ", values bound") + ", " + sWay.mName +
                                     ", PDO_DEFER_PROTOCOLS " + std::to_string(sDefer) + ", DEFER_PREPARES " +
                                     (sDeferPrepares ? "on" : "off"));
                        const int sFailuresBefore = failures();
                        ASSERT_EQ(runOn(sDbc, "INSERT INTO t9 (k, c) VALUES (40, 'held')"), SQL_SUCCESS);
                        SQLHSTMT sStmt = nullptr;
                        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, sDbc, &sStmt), SQL_SUCCESS);
                        const ArrayOutcome sOutcome = execute(sStmt, sRun, 1, true);
                        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
                        // What the sound rule gives: the rows up to the last rolled-back row
                        // that ran went with a rollback.
                        int sFirst = 0, sLast = 0;
                        for (int r = 1; r <= sMask.mRows; r++) {
                            if ((sMask.mRolledBack & (1u << (r - 1))) != 0) {
                                sFirst = sFirst == 0 ? r : sFirst;
                                sLast = r;
                            }
                        }
                        const int                 sRan = oneAtATime(sRun, sDefer) ? sFirst : sMask.mRows;
                        const int                 sEnd = oneAtATime(sRun, sDefer) ? sFirst : sLast;
                        std::vector<std::string>  sRecords;
                        std::vector<SQLUSMALLINT> sStatus;
                        std::vector<std::string>  sStored;
                        for (int r = 1; r <= sMask.mRows; r++) {
                            if ((sMask.mRolledBack & (1u << (r - 1))) != 0 && r <= sRan) {
                                // One row's value put at execution fails the execution, no row named.
                                sRecords.push_back((sMask.mRows == 1 && sAtExec ? "-1" : std::to_string(r)) + " " +
                                                   (sOrRollback ? kConflictRecord : kTriggerRecord));
                            }
                            sStatus.push_back(r <= sEnd ? SQL_PARAM_ERROR : r <= sRan ? SQL_PARAM_SUCCESS : SQL_PARAM_UNUSED);
                            if (r > sEnd && r <= sRan) {
                                sStored.push_back(std::to_string(r) + ":v" + std::to_string(r));
                            }
                        }
                        EXPECT_EQ(sOutcome.mRc, SQL_ERROR);
                        EXPECT_EQ(sOutcome.mRecords, sRecords);
                        EXPECT_EQ(sOutcome.mStatus, sStatus);
                        EXPECT_EQ(sOutcome.mProcessed, (SQLULEN)sRan);
                        EXPECT_EQ(sOutcome.mTotal, (SQLBIGINT)sStored.size());
                        EXPECT_EQ(runOn(sDbc, "INSERT INTO t9 (k, c) VALUES (50, 'after')"), SQL_SUCCESS);
                        sStored.push_back("50:after");
                        EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, sDbc, SQL_COMMIT), SQL_SUCCESS) << diagOf(SQL_HANDLE_DBC, sDbc);
                        EXPECT_EQ(rowsOn(sReader, "SELECT k || ':' || c FROM t9 ORDER BY k"), sStored);
                        if (failures() != sFailuresBefore) {
                            closeOpened(sDbc, true);
                            sDbc = openManual(sDefer);
                        }
                        (void)runOn(sDbc, "DELETE FROM t9");
                        EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, sDbc, SQL_COMMIT), SQL_SUCCESS);
                    }
                }
            }
        }
        closeOpened(sDbc, false);
    }
}

// The mixed array by itself: row 2 of 3 rolls the transaction back, so row 1 went with it
// and row 3 ran in the next transaction. On its own connection, before the COMMIT, the
// transaction holds row 3 alone (the application's row before the array went too); the
// statement, executed again, stores its three rows; the COMMIT stores row 3 and those.
TEST_P(ArrayRollback, RowsBeforeTheRolledBackRowGoWithItAndRowsAfterItStand)
{
    const SQLHDBC sReader = connect();
    for (uintptr_t sDefer : {0u, 2u}) {
        for (bool sAtExec : {false, true}) {
            SCOPED_TRACE(std::string(sAtExec ? "values at execution" : "values bound") + ", PDO_DEFER_PROTOCOLS " +
                         std::to_string(sDefer));
            const ArrayRun sRun = {.mRows = kRows, .mRolledBack = 2u, .mOrRollback = false, .mAtExec = sAtExec,
                                   .mDirect = false, .mDeferPrepares = false};
            if (oneAtATime(sRun, sDefer)) {
                continue;  // the execution ends at row 2: no row runs after it
            }
            SQLHDBC sDbc = openManual(sDefer);
            ASSERT_EQ(runOn(sDbc, "INSERT INTO t9 (k, c) VALUES (40, 'held')"), SQL_SUCCESS);
            SQLHSTMT sStmt = nullptr;
            ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, sDbc, &sStmt), SQL_SUCCESS);
            ArrayOutcome sOutcome = execute(sStmt, sRun, 1, true);
            EXPECT_EQ(sOutcome.mRc, SQL_ERROR);
            EXPECT_EQ(sOutcome.mRecords, std::vector<std::string>{std::string("2 ") + kTriggerRecord});
            EXPECT_EQ(sOutcome.mStatus, (std::vector<SQLUSMALLINT>{SQL_PARAM_ERROR, SQL_PARAM_ERROR, SQL_PARAM_SUCCESS}));
            EXPECT_EQ(sOutcome.mProcessed, (SQLULEN)kRows);
            EXPECT_EQ(sOutcome.mTotal, 1);
            EXPECT_EQ(rowsOn(sDbc, "SELECT k || ':' || c FROM t9 ORDER BY k"), std::vector<std::string>{"3:v3"});
            // Again, every row good: the statement runs as ever.
            sOutcome = execute(sStmt, {.mRows = kRows, .mRolledBack = 0u, .mOrRollback = false, .mAtExec = sAtExec,
                                       .mDirect = false, .mDeferPrepares = false},
                               11, false);
            EXPECT_EQ(sOutcome.mRc, SQL_SUCCESS) << ::testing::PrintToString(sOutcome.mRecords);
            EXPECT_EQ(sOutcome.mStatus, std::vector<SQLUSMALLINT>(kRows, SQL_PARAM_SUCCESS));
            EXPECT_EQ(sOutcome.mTotal, kRows);
            EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
            EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, sDbc, SQL_COMMIT), SQL_SUCCESS) << diagOf(SQL_HANDLE_DBC, sDbc);
            EXPECT_EQ(rowsOn(sReader, "SELECT k || ':' || c FROM t9 ORDER BY k"),
                      (std::vector<std::string>{"3:v3", "11:v11", "12:v12", "13:v13"}));
            (void)runOn(sDbc, "DELETE FROM t9");
            EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, sDbc, SQL_COMMIT), SQL_SUCCESS);
            closeOpened(sDbc, false);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Links, ArrayRollback, ::testing::ValuesIn([] {
                             std::vector<const RollbackServer *> sServers;
                             for (const RollbackServer &sServer : kRollbackServers) {
                                 sServers.push_back(&sServer);
                             }
                             return sServers;
                         }()),
                         [](const ::testing::TestParamInfo<const RollbackServer *> &aInfo) {
                             return std::string(aInfo.param->mName);
                         });

INSTANTIATE_TEST_SUITE_P(Links, ExecRefusal, ::testing::Values(&kTcpLink, &kUnixLink, &kIpcLink, &kIpcdaLink), linkName);

}  // namespace
