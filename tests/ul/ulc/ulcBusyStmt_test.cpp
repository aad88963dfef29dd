// A connection knows whether any of its statements waits at a stop for data, through the
// exported names against the SQL test server: each way in (SQLExecDirect, SQLExecute,
// SQLSetPos, SQLBulkOperations asking for a value) and each way out (the last value,
// SQLCancel, freeing the statement, a value that fails or a row that fails, a disconnect
// refused and then allowed), on one statement or two at once. After every call the test
// asks the connection what only a waiting statement forbids, ending the transaction and
// switching autocommit, and compares the answer with what it knows waits. The driver
// keeps that knowledge as a count beside its list of statements; the sanitizer build
// checks the count against the list on every look. Covers the driver modules ulnDbc,
// ulnDisconnect, ulnEndTran, ulnPutData, ulnCancel and ulnAllocHandle.
#include "ul/ulc/ulc_test_statement.h"

#include <array>
#include <string>
#include <vector>

namespace {

using zeph::test::StatementTest;
using zeph::test::diagOf;
using zeph::test::text;

// What a case does, on statement 0 or 1 of the fixture.
enum class Op {
    Direct,      // INSERT by SQLExecDirect, its text value at execution: SQL_NEED_DATA
    Execute,     // the same by SQLPrepare and SQLExecute
    SetPos,      // SQLSetPos update of a keyset cursor's row, its text at execution
    Bulk,        // SQLBulkOperations add on such a cursor, its text at execution
    Ask,         // SQLParamData that asks for the value: SQL_NEED_DATA
    Put,         // SQLPutData of a value no row has
    PutTaken,    // SQLPutData of a value another row has: the execution fails at its end
    PutTooLong,  // SQLPutData of 32 KB and one byte: fails and ends the execution
    Finish,      // SQLParamData after the value: the execution is over
    Cancel,      // SQLCancel
    Drop,        // SQLFreeStmt with SQL_DROP; the case goes on with a new statement
    Free,        // SQLFreeHandle; the same
    Disconnect,  // SQLDisconnect: refused while a statement waits, else done and connected again
};

struct Step {
    Op  mOp;
    int mOn = 0;  // the statement
};

struct Case {
    const char       *mWhat;
    std::vector<Step> mSteps;
};

constexpr int kStatements = 2;

class BusyStmt : public StatementTest {
protected:
    std::string initSql() const override
    {
        return "CREATE TABLE t (a INTEGER PRIMARY KEY, b VARCHAR(20) UNIQUE);"
               "INSERT INTO t VALUES (1, 'one'), (2, 'two');"
               "CREATE TABLE k (a INTEGER PRIMARY KEY, n INTEGER, b VARCHAR(20) UNIQUE);"
               "INSERT INTO k VALUES (1, 10, 'one'), (2, 20, 'two'), (3, 30, 'three');";
    }

    // A statement of a case, with what its execution binds.
    struct Slot {
        SQLHSTMT   mStmt = nullptr;
        SQLINTEGER mKey = 0;              // the INSERT's a, or the added row's n
        SQLLEN     mAtExec = SQL_DATA_AT_EXEC;
        SQLINTEGER mNumber = 0;           // the cursor's n
        SQLLEN     mNumberInd = 0;
        char       mText[20] = {};        // the cursor's b
        SQLLEN     mTextInd = 0;
        bool       mWaits = false;        // what the test knows: the statement waits at a stop
        bool       mTaken = false;        // the value put breaks b's uniqueness
        bool       mPositioned = false;   // the execution is SQLSetPos's or SQLBulkOperations'
        bool       mCursorOpened = false; // the keyset cursor's attributes and columns are set
    };

    void SetUp() override
    {
        StatementTest::SetUp();
        for (Slot &sSlot : mSlots) {
            ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mDbc, &sSlot.mStmt), SQL_SUCCESS);
        }
    }

    // The fixture's statements, new ones for each case.
    void renewAll()
    {
        for (Slot &sSlot : mSlots) {
            if (sSlot.mStmt != nullptr) {
                ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sSlot.mStmt), SQL_SUCCESS);
            }
            sSlot = Slot{};
            ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mDbc, &sSlot.mStmt), SQL_SUCCESS);
        }
    }

    bool anyWaits() const
    {
        for (const Slot &sSlot : mSlots) {
            if (sSlot.mWaits) {
                return true;
            }
        }
        return false;
    }

    // The connection's answers against what waits: both calls are refused with a function
    // sequence error while a statement waits, and succeed otherwise.
    void expectConnectionAnswers(const std::string &aAfter)
    {
        const bool sWaits = anyWaits();
        const std::string sExpected = sWaits ? "HY010 Function sequence error." : "";
        EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, mDbc, SQL_COMMIT), sWaits ? SQL_ERROR : SQL_SUCCESS) << aAfter;
        EXPECT_EQ(diagOf(SQL_HANDLE_DBC, mDbc), sExpected) << "SQLEndTran after " << aAfter;
        EXPECT_EQ(SQLSetConnectAttr(mDbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0),
                  sWaits ? SQL_ERROR : SQL_SUCCESS)
            << aAfter;
        EXPECT_EQ(diagOf(SQL_HANDLE_DBC, mDbc), sExpected) << "the autocommit switch after " << aAfter;
    }

    // A value that no row of either table has.
    std::string freshValue() { return "v" + std::to_string(++mValues); }

    // INSERT INTO t with a new key and b at execution.
    SQLRETURN insert(Slot &aSlot, bool aDirect)
    {
        aSlot.mKey = 100 + ++mValues;
        aSlot.mAtExec = SQL_DATA_AT_EXEC;
        SQLRETURN sRc = SQLBindParameter(aSlot.mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                                         &aSlot.mKey, 0, nullptr);
        if (SQL_SUCCEEDED(sRc)) {
            sRc = SQLBindParameter(aSlot.mStmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0,
                                   reinterpret_cast<SQLPOINTER>(&aSlot), 0, &aSlot.mAtExec);
        }
        SQLCHAR *sSql = text("INSERT INTO t (a, b) VALUES (?, ?)");
        if (SQL_SUCCEEDED(sRc) && aDirect) {
            return SQLExecDirect(aSlot.mStmt, sSql, SQL_NTS);
        }
        if (SQL_SUCCEEDED(sRc)) {
            sRc = SQLPrepare(aSlot.mStmt, sSql, SQL_NTS);
        }
        return SQL_SUCCEEDED(sRc) ? SQLExecute(aSlot.mStmt) : sRc;
    }

    // A keyset-driven cursor over k with a rowset of one row, on its first row; then row 1
    // updated (its n left alone) or a row added, b at execution either way.
    SQLRETURN positioned(Slot &aSlot, bool aBulk)
    {
        auto sSet = [&](SQLINTEGER aAttribute, uintptr_t aValue) {
            return SQLSetStmtAttr(aSlot.mStmt, aAttribute, reinterpret_cast<SQLPOINTER>(aValue), 0);
        };
        SQLRETURN sRc = SQL_SUCCESS;
        if (aSlot.mCursorOpened) {
            sRc = SQLFreeStmt(aSlot.mStmt, SQL_CLOSE);  // the cursor an earlier step left open
        } else {
            for (SQLRETURN sStep : {sSet(SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_KEYSET_DRIVEN),
                                    sSet(SQL_ATTR_CONCURRENCY, SQL_CONCUR_ROWVER), sSet(SQL_ATTR_ROW_ARRAY_SIZE, 1),
                                    SQLBindCol(aSlot.mStmt, 1, SQL_C_SLONG, &aSlot.mNumber, 0, &aSlot.mNumberInd),
                                    SQLBindCol(aSlot.mStmt, 2, SQL_C_CHAR, aSlot.mText, sizeof(aSlot.mText),
                                               &aSlot.mTextInd)}) {
                sRc = SQL_SUCCEEDED(sRc) ? sStep : sRc;
            }
        }
        aSlot.mCursorOpened = true;
        if (SQL_SUCCEEDED(sRc)) {
            sRc = SQLExecDirect(aSlot.mStmt, text("SELECT n, b FROM k ORDER BY a"), SQL_NTS);
        }
        if (SQL_SUCCEEDED(sRc)) {
            sRc = SQLFetchScroll(aSlot.mStmt, SQL_FETCH_FIRST, 0);
        }
        if (!SQL_SUCCEEDED(sRc)) {
            return sRc;
        }
        aSlot.mTextInd = SQL_DATA_AT_EXEC;
        if (aBulk) {
            aSlot.mNumber = 100 + ++mValues;
            aSlot.mNumberInd = 0;
            return SQLBulkOperations(aSlot.mStmt, SQL_ADD);
        }
        aSlot.mNumberInd = SQL_COLUMN_IGNORE;
        return SQLSetPos(aSlot.mStmt, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE);
    }

    SQLRETURN put(Slot &aSlot, const std::string &aValue)
    {
        return SQLPutData(aSlot.mStmt, const_cast<char *>(aValue.data()), (SQLLEN)aValue.size());
    }

    // A new statement in place of one that is gone.
    void replace(Slot &aSlot)
    {
        aSlot = Slot{};
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mDbc, &aSlot.mStmt), SQL_SUCCESS);
    }

    // Refused with a function sequence error while a statement waits; otherwise the
    // connection goes, with its statements, and comes back with new ones.
    void disconnect()
    {
        if (anyWaits()) {
            EXPECT_EQ(SQLDisconnect(mDbc), SQL_ERROR);
            EXPECT_EQ(diagOf(SQL_HANDLE_DBC, mDbc), "HY010 Function sequence error.");
            return;
        }
        ASSERT_EQ(SQLDisconnect(mDbc), SQL_SUCCESS) << diagOf(SQL_HANDLE_DBC, mDbc);
        std::string sText = connectionString();
        ASSERT_EQ(SQLDriverConnect(mDbc, nullptr, text(sText.c_str()), SQL_NTS, nullptr, 0, nullptr,
                                   SQL_DRIVER_NOPROMPT),
                  SQL_SUCCESS)
            << diagOf(SQL_HANDLE_DBC, mDbc);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mDbc, &mStmt), SQL_SUCCESS);
        for (Slot &sSlot : mSlots) {
            replace(sSlot);
        }
    }

    // One step: its call gives what the test expects, and the test's knowledge of what
    // waits follows it.
    void run(const Step &aStep)
    {
        Slot      &sSlot = mSlots[aStep.mOn];
        SQLPOINTER sToken = nullptr;
        const std::string sTooLong(32769, 'x');
        switch (aStep.mOp) {
        case Op::Direct:
        case Op::Execute:
        case Op::SetPos:
        case Op::Bulk: {
            sSlot.mPositioned = aStep.mOp == Op::SetPos || aStep.mOp == Op::Bulk;
            SQLRETURN sRc = sSlot.mPositioned ? positioned(sSlot, aStep.mOp == Op::Bulk)
                                              : insert(sSlot, aStep.mOp == Op::Direct);
            ASSERT_EQ(sRc, SQL_NEED_DATA) << diagOf(SQL_HANDLE_STMT, sSlot.mStmt);
            sSlot.mWaits = true;
            break;
        }
        case Op::Ask:
            ASSERT_EQ(SQLParamData(sSlot.mStmt, &sToken), SQL_NEED_DATA) << diagOf(SQL_HANDLE_STMT, sSlot.mStmt);
            break;
        case Op::Put:
        case Op::PutTaken:
            sSlot.mTaken = aStep.mOp == Op::PutTaken;
            ASSERT_EQ(put(sSlot, sSlot.mTaken ? "two" : freshValue()), SQL_SUCCESS)
                << diagOf(SQL_HANDLE_STMT, sSlot.mStmt);
            break;
        case Op::PutTooLong:
            EXPECT_EQ(put(sSlot, sTooLong), SQL_ERROR);
            sSlot.mWaits = false;
            break;
        case Op::Finish: {
            SQLRETURN sRc = SQLParamData(sSlot.mStmt, &sToken);
            if (!sSlot.mTaken) {
                EXPECT_EQ(sRc, SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, sSlot.mStmt);
            } else if (sSlot.mPositioned) {
                // The row fails; the call reports it as an error or as a warning.
                EXPECT_TRUE(sRc == SQL_ERROR || sRc == SQL_SUCCESS_WITH_INFO) << sRc;
            } else {
                EXPECT_EQ(sRc, SQL_ERROR);
            }
            sSlot.mWaits = false;
            break;
        }
        case Op::Cancel:
            EXPECT_EQ(SQLCancel(sSlot.mStmt), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, sSlot.mStmt);
            sSlot.mWaits = false;
            break;
        case Op::Drop:
        case Op::Free:
            ASSERT_EQ(aStep.mOp == Op::Drop ? SQLFreeStmt(sSlot.mStmt, SQL_DROP)
                                            : SQLFreeHandle(SQL_HANDLE_STMT, sSlot.mStmt),
                      SQL_SUCCESS);
            replace(sSlot);
            break;
        case Op::Disconnect:
            disconnect();
            break;
        }
    }

    std::array<Slot, kStatements> mSlots;
    int                           mValues = 0;
};

const char *nameOf(Op aOp)
{
    switch (aOp) {
    case Op::Direct: return "SQLExecDirect";
    case Op::Execute: return "SQLExecute";
    case Op::SetPos: return "SQLSetPos";
    case Op::Bulk: return "SQLBulkOperations";
    case Op::Ask: return "SQLParamData asking";
    case Op::Put: return "SQLPutData";
    case Op::PutTaken: return "SQLPutData of a taken value";
    case Op::PutTooLong: return "SQLPutData past 32 KB";
    case Op::Finish: return "the last SQLParamData";
    case Op::Cancel: return "SQLCancel";
    case Op::Drop: return "SQLFreeStmt SQL_DROP";
    case Op::Free: return "SQLFreeHandle";
    case Op::Disconnect: return "SQLDisconnect";
    }
    return "?";
}

TEST_F(BusyStmt, TheConnectionKnowsWhileAStatementWaitsAtAStop)
{
    using enum Op;
    const Case kCases[] = {
        // In and out by the last value, from each call that stops.
        {"SQLExecDirect to its end", {{Direct}, {Ask}, {Put}, {Finish}}},
        {"SQLExecute to its end", {{Execute}, {Ask}, {Put}, {Finish}}},
        {"SQLSetPos to its end", {{SetPos}, {Ask}, {Put}, {Finish}}},
        {"SQLBulkOperations to its end", {{Bulk}, {Ask}, {Put}, {Finish}}},
        // SQLCancel at the call, once the value was asked for, and after a piece of it.
        {"SQLExecDirect cancelled at the call", {{Direct}, {Cancel}}},
        {"SQLExecute cancelled once asked", {{Execute}, {Ask}, {Cancel}}},
        {"SQLSetPos cancelled after a piece", {{SetPos}, {Ask}, {Put}, {Cancel}}},
        {"SQLBulkOperations cancelled once asked", {{Bulk}, {Ask}, {Cancel}}},
        // The statement freed where it waits takes its wait with it.
        {"SQLExecDirect dropped at the call", {{Direct}, {Drop}}},
        {"SQLExecute freed after a piece", {{Execute}, {Ask}, {Put}, {Free}}},
        {"SQLSetPos dropped once asked", {{SetPos}, {Ask}, {Drop}}},
        {"SQLBulkOperations freed at the call", {{Bulk}, {Free}}},
        // A failure ends the execution: a value the driver refuses, or a row that fails.
        {"SQLExecDirect with a value past 32 KB", {{Direct}, {Ask}, {PutTooLong}}},
        {"SQLExecute whose row fails", {{Execute}, {Ask}, {PutTaken}, {Finish}}},
        {"SQLSetPos whose row fails", {{SetPos}, {Ask}, {PutTaken}, {Finish}}},
        {"SQLBulkOperations with a value past 32 KB", {{Bulk}, {Ask}, {PutTooLong}}},
        // The same statement stops again after it left its stop.
        {"SQLExecDirect again after a cancel", {{Direct}, {Cancel}, {Direct}, {Ask}, {Put}, {Finish}}},
        {"SQLSetPos again after its end", {{SetPos}, {Ask}, {Put}, {Finish}, {SetPos}, {Cancel}}},
        // A disconnect waits for the stop to end; the connection made again counts anew.
        {"SQLDisconnect while SQLExecDirect waits",
         {{Direct}, {Disconnect}, {Cancel}, {Disconnect}, {Execute}, {Cancel}}},
        {"SQLDisconnect while SQLSetPos waits",
         {{SetPos}, {Ask}, {Disconnect}, {Put}, {Disconnect}, {Finish}, {Disconnect}, {Bulk}, {Free}}},
        // Two statements waiting at once: the connection waits until both have left.
        {"two waiting, one freed", {{Direct, 0}, {SetPos, 1}, {Free, 0}, {Ask, 1}, {Put, 1}, {Finish, 1}}},
        {"two waiting, one finished", {{Execute, 0}, {Execute, 1}, {Ask, 0}, {Put, 0}, {Finish, 0}, {Cancel, 1}}},
        {"two waiting, one failed",
         {{Bulk, 0}, {Direct, 1}, {Ask, 0}, {PutTooLong, 0}, {Ask, 1}, {Drop, 0}, {Put, 1}, {Finish, 1}}},
    };
    for (const Case &sCase : kCases) {
        SCOPED_TRACE(sCase.mWhat);
        ASSERT_NO_FATAL_FAILURE(renewAll());
        expectConnectionAnswers("the start");
        for (const Step &sStep : sCase.mSteps) {
            const std::string sAfter = std::string(nameOf(sStep.mOp)) + " on statement " + std::to_string(sStep.mOn);
            SCOPED_TRACE(sAfter);
            ASSERT_NO_FATAL_FAILURE(run(sStep));
            expectConnectionAnswers(sAfter);
        }
        EXPECT_FALSE(anyWaits()) << "a case ends with nothing waiting";
    }
}

}  // namespace
