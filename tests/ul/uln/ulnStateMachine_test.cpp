// The call frame and the state tables: the tables' self-checks, calls run through
// ulnEnter/ulnExit on every handle kind, SQLCancel beside a running call, FORCE_UNLOCK and
// the deferred state update.

#include "ul/uln/uln.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "support/zeph_test_support.h"
#include "uln_test_handles.h"

namespace {

using zeph::test::DriverHandles;

/* ---- the tables ---- */

ulnStateCell cell(int aFunction, uint32_t aError = ULN_EI_NONE)
{
    // Leaving out aError gives a cell with ULN_EI_NONE, so cell(19) means function 19 with no
    // error, and cell(0, ULN_EI_HY010_SEQUENCE) means function 0 with that error.
    return ulnStateCell{(uint32_t)aFunction, aError};
}

::testing::AssertionResult sameCell(const ulnStateCell &aHave, const ulnStateCell &aWant)
{
    // Both members have to match. A cell that names the right function with the wrong error is as
    // much a mismatch as the reverse, because the two are set independently of each other.
    if (aHave.mStateFunc == aWant.mStateFunc && aHave.mErrorCode == aWant.mErrorCode) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "function " << aHave.mStateFunc << " error 0x" << std::hex
                                         << aHave.mErrorCode << ", expected function " << std::dec
                                         << aWant.mStateFunc << " error 0x" << std::hex << aWant.mErrorCode;
}

TEST(UlnStateTables, NumbersLeadToTheirFunctionsAndNotImplementedWhereNoneExists)
{
    // The numbers the driver does not implement, and the numbers no cell may name.
    const std::set<int> sNotImplemented = {4,  11, 12, 13, 14, 15, 30, 31, 32, 33, 34, 35, 48,
                                           62, 63, 64, 66, 69, 72, 73, 79, 80, 81, 92, 93, 97};
    const std::set<int> sAbsent = {53, 54, 55, 56, 57, 58, 59, 87, 88, 89};
    for (int n = 0; n < ULN_STATE_FUNC_COUNT; n++) {
        // Comparing two booleans checks both directions at once. A null slot that is not in
        // sAbsent fails, and so does a filled slot that is. Number 53 must be null, while number 4
        // must hold ulnSF_NotImplemented. The next line tests the shared function the same way, so
        // giving a number a real function means taking it out of the set as well.
        EXPECT_EQ(ulnStateFuncTbl[n] == nullptr, sAbsent.count(n) == 1) << "function " << n;
        EXPECT_EQ(ulnStateFuncTbl[n] == ulnSF_NotImplemented, sNotImplemented.count(n) == 1) << "function " << n;
    }
    // These spot checks pin functions to their indexes, which the loop above does not do for real
    // functions. Several sit at the edge of a gap: 52 is just before the null run 53 to 59 and 60
    // just after it, and 90 follows the run 87 to 89. An entry lost or added in the table would
    // shift one of them.
    EXPECT_EQ(ulnStateFuncTbl[0], ulnSFID_00);
    EXPECT_EQ(ulnStateFuncTbl[52], ulnSFID_52);
    EXPECT_EQ(ulnStateFuncTbl[60], ulnSFID_60);
    EXPECT_EQ(ulnStateFuncTbl[85], ulnSFID_85);
    EXPECT_EQ(ulnStateFuncTbl[90], ulnSFID_90);
    EXPECT_EQ(ulnStateFuncTbl[96], ulnSFID_96);
}

// N is deduced from the table's number of state columns, so the same check serves the environment,
// connection and statement tables. The table is taken by reference to an array, which keeps its
// bounds; as a pointer it would lose its row count.
template <size_t N>
void checkCellsNameSlots(const ulnStateCell (&aTable)[ULN_FID_MAX][N], const char *aName)
{
    const std::set<uint32_t> sErrors = {ULN_EI_NONE,          ULN_EI_INVALID_HANDLE,    ULN_EI_HY010_SEQUENCE,
                                        ULN_EI_24000_CURSOR,  ULN_EI_08002_NAME_IN_USE, ULN_EI_08003_NO_CONNECTION,
                                        ULN_EI_07005_NOT_CURSOR, ULN_EI_25000_TRANSACTION, ULN_EI_HY011_NOT_NOW};
    for (size_t f = 0; f < ULN_FID_MAX; f++) {
        for (size_t s = 0; s < N; s++) {
            // This has to be an ASSERT, because the next line uses the number as an index into
            // ulnStateFuncTbl. A failure returns from this helper alone, so the caller still goes
            // on to the remaining tables.
            ASSERT_LT(aTable[f][s].mStateFunc, (uint32_t)ULN_STATE_FUNC_COUNT) << aName << " " << f << "," << s;
            // Being in range is not enough: 53 is below the limit but its slot is null, and a call
            // that reached such a cell would have no function to run.
            EXPECT_NE(ulnStateFuncTbl[aTable[f][s].mStateFunc], nullptr) << aName << " " << f << "," << s;
            EXPECT_EQ(sErrors.count(aTable[f][s].mErrorCode), 1u) << aName << " " << f << "," << s;
        }
    }
}

TEST(UlnStateTables, EveryCellNamesASlotAndAKnownError)
{
    checkCellsNameSlots(ulnStateEnvTbl, "env");
    checkCellsNameSlots(ulnStateDbcTbl, "dbc");
    checkCellsNameSlots(ulnStateStmtTbl, "stmt");
    // The total ties the sizes of the three tables together. A new function row or state column in
    // one of them changes the sum, so 1702 has to be worked out again along with such a change.
    EXPECT_EQ(sizeof(ulnStateEnvTbl) + sizeof(ulnStateDbcTbl) + sizeof(ulnStateStmtTbl), 1702 * sizeof(ulnStateCell));
}

TEST(UlnStateTables, UnlistedRowsAreInvalidHandleEverywhere)
{
    const std::set<int> sDbcRows = {0, 9, 10, 15, 16, 17, 18, 24, 25, 26, 27, 28, 36, 37, 40, 42, 52, 62, 64};
    const std::set<int> sStmtRows = {0,  1,  2,  4,  5,  6,  7,  10, 13, 14, 16, 17, 18, 19, 20, 21, 22,
                                     25, 27, 30, 36, 38, 40, 41, 43, 44, 45, 46, 47, 48, 49, 50, 51, 54,
                                     57, 58, 59, 60, 61, 62, 64, 65, 66, 67, 68, 69, 70, 71, 73};
    // The set silently drops duplicates, so a row number typed twice in place of another would
    // leave 48 entries. The count catches that before the loops use the list.
    ASSERT_EQ(sStmtRows.size(), 49u);
    const ulnStateCell sIH = cell(0, ULN_EI_INVALID_HANDLE);
    for (int f = 0; f < ULN_FID_MAX; f++) {
        // The membership test sits in the loop condition, so a listed row runs the loop zero
        // times. Row 12 is in neither set and is checked in both tables; row 9 is listed for
        // connections alone, so just its statement cells must be invalid handle.
        for (int s = 0; s < ULN_DBC_STATE_COUNT && sDbcRows.count(f) == 0; s++) {
            EXPECT_TRUE(sameCell(ulnStateDbcTbl[f][s], sIH)) << "dbc " << f << "," << s;
        }
        for (int s = 0; s < ULN_STMT_STATE_COUNT && sStmtRows.count(f) == 0; s++) {
            EXPECT_TRUE(sameCell(ulnStateStmtTbl[f][s], sIH)) << "stmt " << f << "," << s;
        }
    }
}

TEST(UlnStateTables, EnvironmentColumnsFollowTheirRulesAndExceptions)
{
    const std::map<int, ulnStateCell> sE1 = {{0, cell(90)},  {12, cell(91)}, {16, ulnStateCell{4, ULN_EI_NONE}},
                                             {23, cell(94)}, {35, cell(91)}, {56, cell(96)}};
    const std::map<int, ulnStateCell> sE2 = {{12, cell(91)},
                                             {16, ulnStateCell{4, ULN_EI_NONE}},
                                             {23, cell(0, ULN_EI_HY010_SEQUENCE)},
                                             {24, cell(95)},
                                             {56, cell(0, ULN_EI_HY011_NOT_NOW)}};
    // The columns have different defaults. A row missing from sE1 must be an invalid handle in E1,
    // while a row missing from sE2 must be function 0 without an error. Row 30 is in neither map
    // and shows both defaults; row 12 is in both and expects function 91 twice. In E0, row 16 is
    // the single row that is not refused.
    for (int f = 0; f < ULN_FID_MAX; f++) {
        EXPECT_TRUE(sameCell(ulnStateEnvTbl[f][0], f == 16 ? cell(0) : cell(0, ULN_EI_INVALID_HANDLE))) << "E0 " << f;
        EXPECT_TRUE(sameCell(ulnStateEnvTbl[f][1], sE1.count(f) ? sE1.at(f) : cell(0, ULN_EI_INVALID_HANDLE)))
            << "E1 " << f;
        EXPECT_TRUE(sameCell(ulnStateEnvTbl[f][2], sE2.count(f) ? sE2.at(f) : cell(0))) << "E2 " << f;
    }
}

TEST(UlnStateTables, CellsOfTheEdgeCasesWrittenByHand)
{
    EXPECT_TRUE(sameCell(ulnStateStmtTbl[18][ULN_S_S1], cell(0, ULN_EI_HY010_SEQUENCE)));
    EXPECT_TRUE(sameCell(ulnStateStmtTbl[18][ULN_S_S2], cell(19)));
    EXPECT_TRUE(sameCell(ulnStateStmtTbl[18][ULN_S_S5], cell(22)));
    EXPECT_TRUE(sameCell(ulnStateStmtTbl[18][ULN_S_S6], cell(23)));
    EXPECT_TRUE(sameCell(ulnStateStmtTbl[18][ULN_S_S7], cell(22)));
    EXPECT_TRUE(sameCell(ulnStateStmtTbl[18][ULN_S_S11], cell(1)));
    // SQLDescribeCol in S2 reaches its core, which sends a deferred prepare first.
    EXPECT_TRUE(sameCell(ulnStateStmtTbl[13][ULN_S_S2], cell(7)));
    // Function 4 is one of the numbers that lead to ulnSF_NotImplemented, so this cell sends the
    // call there and carries no error of its own.
    EXPECT_TRUE(sameCell(ulnStateStmtTbl[7][ULN_S_S2], ulnStateCell{4, ULN_EI_NONE}));
    EXPECT_TRUE(sameCell(ulnStateStmtTbl[30][ULN_S_S12], cell(1, ULN_EI_HY010_SEQUENCE)));
    // A cell may carry an error beside a function other than 0. Here function 26 comes with the
    // sequence error, so code that reads the tables must not take an error code to mean function
    // 0.
    EXPECT_TRUE(sameCell(ulnStateStmtTbl[25][ULN_S_S9], cell(26, ULN_EI_HY010_SEQUENCE)));
    EXPECT_TRUE(sameCell(ulnStateStmtTbl[58][ULN_S_S2], cell(50, ULN_EI_HY011_NOT_NOW)));
    EXPECT_TRUE(sameCell(ulnStateStmtTbl[58][ULN_S_S12], cell(51)));
    EXPECT_TRUE(sameCell(ulnStateStmtTbl[71][ULN_S_S12], cell(0)));
    // Row 10 is the same in all the states, S0 included. Row 16 splits at S8, and the comparison
    // with ULN_S_S8 relies on the state constants rising in the order of their names.
    for (int s = 0; s < ULN_STMT_STATE_COUNT; s++) {
        EXPECT_TRUE(sameCell(ulnStateStmtTbl[10][s], cell(0, ULN_EI_08002_NAME_IN_USE))) << s;
        // A statement waiting for data at execution or executing refuses its
        // connection's SQLEndTran.
        EXPECT_TRUE(sameCell(ulnStateStmtTbl[16][s], s >= ULN_S_S8 ? cell(0, ULN_EI_HY010_SEQUENCE) : cell(0))) << s;
    }
    EXPECT_TRUE(sameCell(ulnStateDbcTbl[24][ULN_S_C2], cell(71)));
    EXPECT_TRUE(sameCell(ulnStateDbcTbl[24][ULN_S_C4], cell(0, ULN_EI_HY010_SEQUENCE)));
    EXPECT_TRUE(sameCell(ulnStateDbcTbl[15][ULN_S_C6], cell(0, ULN_EI_25000_TRANSACTION)));
    EXPECT_TRUE(sameCell(ulnStateDbcTbl[16][ULN_S_C5], cell(70)));
    EXPECT_TRUE(sameCell(ulnStateDbcTbl[52][ULN_S_C6], cell(84)));
    EXPECT_TRUE(sameCell(ulnStateDbcTbl[37][ULN_S_C3], cell(0, ULN_EI_08003_NO_CONNECTION)));
}

/* ---- calls through the frame ---- */

enum Kind { ENV, DBC, STMT, DESC };

// What one call left behind, copied out so that it can be checked after the call. mState is the
// SQLSTATE text, while mNextState is the handle's state number. The members from mState on keep
// their empty or zero values when the handle is no longer live, so a zero there does not prove
// that the handle was read.
struct CallResult {
    int32_t mEnter;
    int16_t mReturn;
    std::string mState;   // SQLSTATE of the first record, "" for none
    int32_t mNative;
    int32_t mRecords;
    int16_t mNextState;
};

// Gives the common ulnObject inside the handle of the wanted kind. The object still belongs to
// aHandles, so the pointer must not be used after aHandles is gone.
ulnObject *objectOf(DriverHandles &aHandles, Kind aKind)
{
    switch (aKind) {
    case ENV:
        return &aHandles.mEnv->mObj;
    case DBC:
        return &aHandles.mDbc->mObj;
    case STMT:
        return &aHandles.mStmt->mObj;
    default:
        return &aHandles.mDesc->mObj;
    }
}

// One call as a core function makes it: the work "returns" aWorkReturn.
CallResult call(ulnObject *aObject, uint32_t aExpectedType, uint32_t aFuncID, void *aArgs, int16_t aWorkReturn)
{
    ulnFnContext sContext;
    ulnInitFnContext(&sContext, aFuncID, aObject, aExpectedType);
    CallResult sResult{};
    sResult.mEnter = ulnEnter(&sContext, aArgs);
    // ulnExit is paired with a successful ulnEnter. A refused entry gives back whatever lock it
    // took by itself, so calling ulnExit after it would release a lock that this call does not
    // hold.
    if (sResult.mEnter == 0) {
        EXPECT_EQ(aObject->mExecFuncID.load(), aFuncID);
        // A successful work return writes nothing, so the value already in the context stands.
        // Other values are put in before ulnExit, because the exit picks the next state from them:
        // SQLExecute in S2 goes to S8 on SQL_NEED_DATA but to S4 on success.
        if (aWorkReturn != SQL_SUCCESS) {
            sContext.mSqlReturn = aWorkReturn;
        }
        ulnExit(&sContext);
        // The running function's number is cleared on exit. SQLCancel beside a running call leaves
        // its own number in place, which is why the test for that case runs the frame by hand and
        // does not use this helper.
        EXPECT_EQ(aObject->mExecFuncID.load(), (uint32_t)ULN_FID_NONE);
    }
    // The return code is read after ulnExit because the exit may replace it. SQL_STILL_EXECUTING
    // from SQLExecute in S4 comes back as SQL_ERROR with HY013, and the statement stays in S4.
    sResult.mReturn = sContext.mSqlReturn;
    // The diagnostics and the state are read from a handle that is still live. Some tests free the
    // handle before or during the call, and its contents then no longer count.
    if (ulnObjectIsLive(aObject) == VQP_TRUE) {
        ulnDiagRec *sRecord = nullptr;
        if (ulnGetDiagRecFromObject(aObject, &sRecord, 1) == 0) {
            sResult.mState = sRecord->mSQLSTATE;
            sResult.mNative = sRecord->mNativeErrorCode;
        }
        sResult.mRecords = aObject->mDiagHeader.mNumber;
        sResult.mNextState = aObject->mState;
    }
    return sResult;
}

TEST(UlnFrame, CallsByKindFunctionAndState)
{
    // mState, mPrepared and mResultSets describe the handles before the call, and mWork is what
    // the work returns. mArg is the call's deciding argument: a handle type, an attribute number
    // or a SQLFreeStmt option. The members from mReturn on are the expected outcome.
    struct Case {
        const char *mWhat;
        Kind mKind;
        uint32_t mFuncID;
        int16_t mState;
        uint32_t mArg;
        uint8_t mPrepared;
        uint16_t mResultSets;
        int16_t mWork;
        int16_t mReturn;
        const char *mSqlState;
        int32_t mNative;
        int16_t mNextState;
    } const sCases[] = {
        {"SQLSetEnvAttr in E2", ENV, ULN_FID_SETENVATTR, ULN_S_E2, 200, 0, 0, 0, SQL_ERROR, "HY011", 0x5105E, ULN_S_E2},
        {"SQLSetEnvAttr in E1", ENV, ULN_FID_SETENVATTR, ULN_S_E1, 200, 0, 0, 0, SQL_SUCCESS, "", 0, ULN_S_E1},
        {"SQLFreeHandle env in E2", ENV, ULN_FID_FREEHANDLE_ENV, ULN_S_E2, 0, 0, 0, 0, SQL_ERROR, "HY010", 0x51014, ULN_S_E2},
        {"SQLAllocHandle dbc in E1", ENV, ULN_FID_ALLOCHANDLE, ULN_S_E1, SQL_HANDLE_DBC, 0, 0, 0, SQL_SUCCESS, "", 0, ULN_S_E2},
        {"SQLAllocHandle dbc in E1 fails", ENV, ULN_FID_ALLOCHANDLE, ULN_S_E1, SQL_HANDLE_DBC, 0, 0, SQL_ERROR, SQL_ERROR, "", 0, ULN_S_E1},
        {"SQLAllocHandle of type 9 in E1", ENV, ULN_FID_ALLOCHANDLE, ULN_S_E1, 9, 0, 0, 0, SQL_INVALID_HANDLE, "", 0, ULN_S_E1},
        {"SQLFreeHandle dbc in C4", DBC, ULN_FID_FREEHANDLE_DBC, ULN_S_C4, 0, 0, 0, 0, SQL_ERROR, "HY010", 0x51014, ULN_S_C4},
        {"SQLAllocHandle stmt in C4", DBC, ULN_FID_ALLOCHANDLE, ULN_S_C4, SQL_HANDLE_STMT, 0, 0, 0, SQL_SUCCESS, "", 0, ULN_S_C5},
        {"SQLAllocHandle stmt in C2", DBC, ULN_FID_ALLOCHANDLE, ULN_S_C2, SQL_HANDLE_STMT, 0, 0, 0, SQL_ERROR, "08003", 0x51036, ULN_S_C2},
        {"SQLAllocHandle of type 9 in C2", DBC, ULN_FID_ALLOCHANDLE, ULN_S_C2, 9, 0, 0, 0, SQL_ERROR, "HY092", 0x51016, ULN_S_C2},
        {"SQLConnect in C2", DBC, ULN_FID_CONNECT, ULN_S_C2, 0, 0, 0, 0, SQL_SUCCESS, "", 0, ULN_S_C4},
        {"SQLConnect in C4", DBC, ULN_FID_CONNECT, ULN_S_C4, 0, 0, 0, 0, SQL_ERROR, "08002", 0x51035, ULN_S_C4},
        {"SQLDisconnect in C2", DBC, ULN_FID_DISCONNECT, ULN_S_C2, 0, 0, 0, 0, SQL_ERROR, "08003", 0x51036, ULN_S_C2},
        {"SQLDisconnect in C6", DBC, ULN_FID_DISCONNECT, ULN_S_C6, 0, 0, 0, 0, SQL_ERROR, "25000", 0x51059, ULN_S_C6},
        {"SQLDisconnect in C4", DBC, ULN_FID_DISCONNECT, ULN_S_C4, 0, 0, 0, 0, SQL_SUCCESS, "", 0, ULN_S_C2},
        {"SQLSetConnectAttr 110 in C4", DBC, ULN_FID_SETCONNECTATTR, ULN_S_C4, 110, 0, 0, 0, SQL_ERROR, "08002", 0x51035, ULN_S_C4},
        {"SQLSetConnectAttr 2022 in C6", DBC, ULN_FID_SETCONNECTATTR, ULN_S_C6, 2022, 0, 0, 0, SQL_ERROR, "HY011", 0x5105E, ULN_S_C6},
        {"SQLSetConnectAttr 106 in C2", DBC, ULN_FID_SETCONNECTATTR, ULN_S_C2, 106, 0, 0, 0, SQL_ERROR, "08003", 0x51036, ULN_S_C2},
        {"SQLGetConnectAttr 2003 in C2", DBC, ULN_FID_GETCONNECTATTR, ULN_S_C2, 2003, 0, 0, 0, SQL_SUCCESS, "", 0, ULN_S_C2},
        {"SQLGetConnectAttr 2015 in C2", DBC, ULN_FID_GETCONNECTATTR, ULN_S_C2, 2015, 0, 0, 0, SQL_ERROR, "08003", 0x51036, ULN_S_C2},
        {"SQLGetConnectAttr in C0", DBC, ULN_FID_GETCONNECTATTR, ULN_S_C0, 0, 0, 0, 0, SQL_INVALID_HANDLE, "", 0, ULN_S_C0},
        {"SQLExecute in S1", STMT, ULN_FID_EXECUTE, ULN_S_S1, 0, 0, 0, 0, SQL_ERROR, "HY010", 0x51014, ULN_S_S1},
        {"SQLExecute in S2", STMT, ULN_FID_EXECUTE, ULN_S_S2, 0, 1, 0, 0, SQL_SUCCESS, "", 0, ULN_S_S4},
        {"SQLExecute in S2 needing data", STMT, ULN_FID_EXECUTE, ULN_S_S2, 0, 1, 0, SQL_NEED_DATA, SQL_NEED_DATA, "", 0, ULN_S_S8},
        {"SQLExecute in S3", STMT, ULN_FID_EXECUTE, ULN_S_S3, 0, 1, 1, 0, SQL_SUCCESS, "", 0, ULN_S_S5},
        {"SQLExecute in S4 no result set", STMT, ULN_FID_EXECUTE, ULN_S_S4, 0, 1, 0, SQL_NO_DATA, SQL_NO_DATA, "", 0, ULN_S_S4},
        {"SQLExecute in S4 with a result set", STMT, ULN_FID_EXECUTE, ULN_S_S4, 0, 1, 1, SQL_NO_DATA, SQL_NO_DATA, "", 0, ULN_S_S5},
        {"SQLExecute in S4 failing", STMT, ULN_FID_EXECUTE, ULN_S_S4, 0, 1, 0, SQL_ERROR, SQL_ERROR, "", 0, ULN_S_S2},
        {"SQLExecute in S4 unprepared", STMT, ULN_FID_EXECUTE, ULN_S_S4, 0, 0, 0, 0, SQL_ERROR, "HY010", 0x51014, ULN_S_S4},
        {"SQLExecute in S4 odd return", STMT, ULN_FID_EXECUTE, ULN_S_S4, 0, 1, 0, SQL_STILL_EXECUTING, SQL_ERROR, "HY013", 0x50047, ULN_S_S4},
        {"SQLExecute in S5 prepared", STMT, ULN_FID_EXECUTE, ULN_S_S5, 0, 1, 1, 0, SQL_ERROR, "24000", 0x5102E, ULN_S_S5},
        {"SQLExecute in S6 unprepared", STMT, ULN_FID_EXECUTE, ULN_S_S6, 0, 0, 1, 0, SQL_ERROR, "HY010", 0x51014, ULN_S_S6},
        {"SQLExecute in S11", STMT, ULN_FID_EXECUTE, ULN_S_S11, 0, 1, 0, 0, SQL_ERROR, "HY010", 0x51014, ULN_S_S11},
        {"SQLGetData in S12", STMT, ULN_FID_GETDATA, ULN_S_S12, 0, 1, 1, 0, SQL_ERROR, "HY010", 0x51014, ULN_S_S12},
        {"SQLDriverConnect on a statement", STMT, ULN_FID_DRIVERCONNECT, ULN_S_S3, 0, 0, 0, 0, SQL_ERROR, "08002", 0x51035, ULN_S_S3},
        {"SQLDescribeCol in S2", STMT, ULN_FID_DESCRIBECOL, ULN_S_S2, 0, 1, 0, 0, SQL_SUCCESS, "", 0, ULN_S_S2},
        {"SQLDescribeCol in S4", STMT, ULN_FID_DESCRIBECOL, ULN_S_S4, 0, 1, 0, 0, SQL_ERROR, "24000", 0x5102E, ULN_S_S4},
        {"SQLFreeStmt close in S4", STMT, ULN_FID_FREESTMT, ULN_S_S4, SQL_CLOSE, 1, 0, 0, SQL_SUCCESS, "", 0, ULN_S_S2},
        {"SQLFreeStmt close in S6", STMT, ULN_FID_FREESTMT, ULN_S_S6, SQL_CLOSE, 0, 1, 0, SQL_SUCCESS, "", 0, ULN_S_S1},
        {"SQLFreeStmt in S0", STMT, ULN_FID_FREESTMT, ULN_S_S0, SQL_CLOSE, 0, 0, 0, SQL_INVALID_HANDLE, "", 0, ULN_S_S0},
        {"SQLSetDescField on a descriptor", DESC, ULN_FID_SETDESCFIELD, 0, 0, 0, 0, 0, SQL_SUCCESS, "", 0, 0},
    };
    for (const Case &sCase : sCases) {
        // Each case gets new handles, so that no diagnostics, cursor or state from one row can
        // reach the next. The state is then set directly instead of being reached through earlier
        // calls.
        DriverHandles sHandles;
        ulnObject *sObject = objectOf(sHandles, sCase.mKind);
        ULN_OBJ_SET_STATE(sObject, sCase.mState);
        sHandles.mStmt->mIsPrepared = sCase.mPrepared;
        sHandles.mStmt->mResultSetCount = sCase.mResultSets;
        sHandles.mEnv->mObjCount = sCase.mState == ULN_S_E2 ? 1 : 0;
        // The next state can depend on more than the return code. SQLExecute in S4 with
        // SQL_NO_DATA stays in S4 when mResultSetCount is 0 and moves to S5 when it is 1.
        // SQLFreeStmt with SQL_CLOSE returns a prepared statement from S4 to S2, and an unprepared
        // one from S6 to S1.
        CallResult sResult = call(sObject, sObject->mType, sCase.mFuncID, ULN_ARG_FROM_INT(sCase.mArg), sCase.mWork);
        EXPECT_EQ(sResult.mReturn, sCase.mReturn) << sCase.mWhat;
        EXPECT_EQ(sResult.mState, sCase.mSqlState) << sCase.mWhat;
        EXPECT_EQ(sResult.mNative, sCase.mNative) << sCase.mWhat;
        EXPECT_EQ(sResult.mNextState, sCase.mNextState) << sCase.mWhat;
        // A refusal adds a single record, while an invalid handle or a failure returned by the
        // work itself adds none. The frame therefore must not add a record of its own to an
        // SQL_ERROR from the work.
        EXPECT_LE(sResult.mRecords, 1) << sCase.mWhat;
        // Coming into S5 has to open the cursor and place it before the first row, at position -1.
        // The case that starts in S5 is left out, because its state was set by hand and no cursor
        // was opened for it.
        if (sCase.mKind == STMT && sCase.mState != ULN_S_S5 && sCase.mNextState == ULN_S_S5) {
            EXPECT_EQ(sHandles.mStmt->mCursor.mIsOpen, 1u) << sCase.mWhat;
            EXPECT_EQ(sHandles.mStmt->mCursor.mPosition, -1) << sCase.mWhat;
        }
        // The lock is free again whatever happened.
        ASSERT_EQ(vqpThrMutexTryLock(sObject->mLock), 0) << sCase.mWhat;
        vqpThrMutexUnlock(sObject->mLock);
    }
}

TEST(UlnFrame, HandlesThatAreNotTheExpectedLiveKindGiveInvalidHandle)
{
    DriverHandles sHandles;
    CallResult sWrongKind = call(&sHandles.mDbc->mObj, ULN_OBJ_TYPE_STMT, ULN_FID_EXECUTE, nullptr, 0);
    EXPECT_EQ(sWrongKind.mEnter, -1);
    EXPECT_EQ(sWrongKind.mReturn, SQL_INVALID_HANDLE);
    EXPECT_EQ(sWrongKind.mRecords, 0);
    // A live handle of the wrong kind still has its header's return code set, but gets no record.
    // The freed handle further down differs: nothing in it may be written.
    EXPECT_EQ(sHandles.mDbc->mObj.mDiagHeader.mReturnCode, SQL_INVALID_HANDLE);

    ulnFnContext sNull;
    ulnInitFnContext(&sNull, ULN_FID_EXECUTE, nullptr, ULN_OBJ_TYPE_STMT);
    EXPECT_EQ(ulnEnter(&sNull, nullptr), -1);
    EXPECT_EQ(sNull.mSqlReturn, SQL_INVALID_HANDLE);

    // A freed handle is refused from the registry, its memory untouched.
    sHandles.destroy(&sHandles.mStmt->mObj);
    // The marker is written after the handle is destroyed, so a refused call that stored its
    // return code there would overwrite 123. Reading it back relies on sHandles keeping the memory
    // of a destroyed handle.
    sHandles.mStmt->mObj.mDiagHeader.mReturnCode = 123;
    CallResult sFreed = call(&sHandles.mStmt->mObj, ULN_OBJ_TYPE_STMT, ULN_FID_EXECUTE, nullptr, 0);
    EXPECT_EQ(sFreed.mEnter, -1);
    EXPECT_EQ(sFreed.mReturn, SQL_INVALID_HANDLE);
    EXPECT_EQ(sHandles.mStmt->mObj.mDiagHeader.mReturnCode, 123);
    EXPECT_EQ(sHandles.mStmt->mObj.mType, (uint32_t)ULN_OBJ_TYPE_MAX);
}

// ulnEnter finds the statement live, then waits for the connection's lock, and the statement is
// freed meanwhile. It must look at the handle again once it has the lock, or it would go on with a
// freed statement.
TEST(UlnFrame, HandleFreedWhileTheCallWaitedForItsLockGivesInvalidHandle)
{
    DriverHandles sHandles;
    ULN_OBJ_SET_STATE(sHandles.mStmt, ULN_S_S1);
    ASSERT_EQ(vqpThrMutexLock(sHandles.mDbcLock), 0);  // another call frees the statement
    auto sWaiting = std::async(std::launch::async, [&sHandles] {
        return call(&sHandles.mStmt->mObj, ULN_OBJ_TYPE_STMT, ULN_FID_BINDCOL, nullptr, 0);
    });
    EXPECT_EQ(sWaiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    sHandles.destroy(&sHandles.mStmt->mObj);
    vqpThrMutexUnlock(sHandles.mDbcLock);
    CallResult sResult = sWaiting.get();
    EXPECT_EQ(sResult.mEnter, -1);
    EXPECT_EQ(sResult.mReturn, SQL_INVALID_HANDLE);
    ASSERT_EQ(vqpThrMutexTryLock(sHandles.mDbcLock), 0) << "the waiting call gave the lock back";
    vqpThrMutexUnlock(sHandles.mDbcLock);
}

TEST(UlnFrame, EntryClearsThePreviousCallsDiagnostics)
{
    DriverHandles sHandles;
    ULN_OBJ_SET_STATE(sHandles.mStmt, ULN_S_S1);
    // SQLExecute in S1 is refused and leaves one HY010 record. SQLBindCol then succeeds, and the
    // record must be gone, or an application would read an old error after a good call.
    CallResult sFirst = call(&sHandles.mStmt->mObj, ULN_OBJ_TYPE_STMT, ULN_FID_EXECUTE, nullptr, 0);
    EXPECT_EQ(sFirst.mRecords, 1);
    CallResult sSecond = call(&sHandles.mStmt->mObj, ULN_OBJ_TYPE_STMT, ULN_FID_BINDCOL, nullptr, 0);
    EXPECT_EQ(sSecond.mReturn, SQL_SUCCESS);
    EXPECT_EQ(sSecond.mRecords, 0);
    EXPECT_EQ(sHandles.mStmt->mObj.mSqlErrorRecordNumber, 1);
}

TEST(UlnFrame, CancelDoesNotWaitForTheConnectionsLock)
{
    DriverHandles sHandles;
    ULN_OBJ_SET_STATE(sHandles.mStmt, ULN_S_S4);
    ASSERT_EQ(vqpThrMutexLock(sHandles.mDbcLock), 0);  // a call running on the connection
    auto sCancel = std::async(std::launch::async, [&sHandles] {
        ulnFnContext sContext;
        ulnInitFnContext(&sContext, ULN_FID_CANCEL, sHandles.mStmt, ULN_OBJ_TYPE_STMT);
        int32_t sEnter = ulnEnter(&sContext, nullptr);
        uint32_t sRunning = sHandles.mStmt->mObj.mExecFuncID.load();
        ulnExit(&sContext);
        return std::make_pair(sEnter, sRunning);
    });
    bool sReturned = sCancel.wait_for(zeph::test::kLoadedMachineBound) == std::future_status::ready;
    // The lock is released before the assertion. Otherwise a failing assertion would leave the
    // test with the lock held, and the destructor of the future from std::async would wait forever
    // for a cancel that is still blocked.
    vqpThrMutexUnlock(sHandles.mDbcLock);
    ASSERT_TRUE(sReturned) << "SQLCancel waited for the lock";
    std::pair<int32_t, uint32_t> sResult = sCancel.get();
    EXPECT_EQ(sResult.first, 0);
    EXPECT_EQ(sResult.second, (uint32_t)ULN_FID_CANCEL);
    EXPECT_EQ(sHandles.mStmt->mObj.mExecFuncID.load(), (uint32_t)ULN_FID_CANCEL);

    // A statement waiting for data is cancelled under the lock.
    sHandles.mStmt->mPendingFunctionID = ULN_FID_EXECUTE;
    ULN_OBJ_SET_STATE(sHandles.mStmt, ULN_S_S8);
    ASSERT_EQ(vqpThrMutexLock(sHandles.mDbcLock), 0);
    auto sLocked = std::async(std::launch::async, [&sHandles] {
        CallResult sCall = call(&sHandles.mStmt->mObj, ULN_OBJ_TYPE_STMT, ULN_FID_CANCEL, nullptr, 0);
        return sCall.mEnter;
    });
    // Here the timeout is the wanted result. In S8 no other call is running for the cancel to
    // interrupt, so it waits for the lock like other calls and goes through once the lock is
    // released.
    EXPECT_EQ(sLocked.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    vqpThrMutexUnlock(sHandles.mDbcLock);
    EXPECT_EQ(sLocked.get(), 0);
}

TEST(UlnFrame, ForceUnlockGivesUpAfterItsTimeLimit)
{
    DriverHandles sHandles;
    ULN_OBJ_SET_STATE(sHandles.mDbc, ULN_S_C4);
    sHandles.mDbc->mForceUnlock = 1;
    // The limit is in microseconds, so 100000 is 100 ms. It is shared by the whole process and has
    // to be set back to its default below, or later tests would run with the short wait.
    gUlnForceUnlockWaitUsec.store(100000);
    // An earlier call's record, which the refusal must not land behind.
    ulnFnContext sEarlier;
    ulnInitFnContext(&sEarlier, ULN_FID_SETCONNECTATTR, sHandles.mDbc, ULN_OBJ_TYPE_DBC);
    (void)ulnError(&sEarlier, ULN_EI_HY092_OPTION);
    std::promise<void> sHeld;
    std::promise<void> sRelease;
    // The holder lets go when the call has returned, or after kLoadedMachineBound: a call
    // that ignored its wait would then take the lock and go through.
    std::thread sHolder([&] {
        vqpThrMutexLock(sHandles.mDbcLock);
        sHeld.set_value();
        (void)sRelease.get_future().wait_for(zeph::test::kLoadedMachineBound);
        vqpThrMutexUnlock(sHandles.mDbcLock);
    });
    // Waits until the holder really has the lock. Without this the call could take the lock first
    // and succeed, and the measured time would mean nothing.
    sHeld.get_future().wait();
    auto sStart = std::chrono::steady_clock::now();
    CallResult sResult = call(&sHandles.mDbc->mObj, ULN_OBJ_TYPE_DBC, ULN_FID_DISCONNECT, nullptr, 0);
    auto sWaited = std::chrono::steady_clock::now() - sStart;
    // The call gave up without getting the lock, so it must not release it either. EBUSY shows
    // that the other thread still holds it.
    EXPECT_EQ(vqpThrMutexTryLock(sHandles.mDbcLock), EBUSY) << "the holder keeps its lock";
    sRelease.set_value();
    sHolder.join();
    gUlnForceUnlockWaitUsec.store(ULN_FORCE_UNLOCK_WAIT_DEFAULT_USEC);
    EXPECT_EQ(sResult.mEnter, -1);
    EXPECT_EQ(sResult.mReturn, SQL_ERROR);
    EXPECT_EQ(sResult.mState, "HYT01");
    EXPECT_EQ(sResult.mRecords, 1);
    EXPECT_EQ(sResult.mNextState, ULN_S_C4);
    // The check allows 10 ms less than the 100 ms limit, so that small differences between clocks
    // do not fail the test.
    EXPECT_GE(sWaited, std::chrono::milliseconds(90));

    // With the lock free the call goes through.
    CallResult sFree = call(&sHandles.mDbc->mObj, ULN_OBJ_TYPE_DBC, ULN_FID_DISCONNECT, nullptr, 0);
    EXPECT_EQ(sFree.mReturn, SQL_SUCCESS);
    EXPECT_EQ(sFree.mNextState, ULN_S_C2);
}

TEST(UlnFrame, DeferredStateIsLookedUpAgainForTheLaterCall)
{
    DriverHandles sHandles;
    ulnStmt *sStmt = sHandles.mStmt;
    ULN_OBJ_SET_STATE(sStmt, ULN_S_S1);
    ulnFnContext sContext;
    ulnInitFnContext(&sContext, ULN_FID_EXECUTE, sStmt, ULN_OBJ_TYPE_STMT);
    sContext.mStateFunc = ulnSFID_00;
    sContext.mUlErrorCode = ULN_EI_HY010_SEQUENCE;
    // The context holds what SQLExecute gets in S1: function 0 with HY010. With no deferred
    // function on the statement, the update must leave both as they are.
    ulnUpdateDeferredState(&sContext, sStmt);  // nothing deferred: nothing changes
    EXPECT_EQ(sContext.mStateFunc, ulnSFID_00);
    sStmt->mDeferredStateFunc = ulnSFID_43;
    ULN_OBJ_SET_STATE(sStmt, ULN_S_S3);  // the completed prepare's state
    ulnUpdateDeferredState(&sContext, sStmt);
    // SQLExecute was looked up while the statement was still in S1. Now that it is in S3, the
    // second lookup replaces function 0 and HY010 with function 20 and no error. The deferred
    // function is also cleared, so that it is not applied again to a later call.
    EXPECT_EQ(sContext.mStateFunc, ulnSFID_20);
    EXPECT_EQ(sContext.mUlErrorCode, ULN_EI_NONE);
    EXPECT_EQ(sStmt->mDeferredStateFunc, nullptr);

    ULN_OBJ_SET_STATE(sStmt, ULN_S_S5);
    ulnFnContext sProbe;
    ulnInitFnContext(&sProbe, ULN_FID_FETCH, sStmt, ULN_OBJ_TYPE_STMT);
    EXPECT_EQ(ulnStateGetStateFunc(&sProbe), ulnSFID_24);
    // ulnStateGetStateFunc returns the function without storing it in the context, but it does
    // store the error code, as the lookup in S4 below shows with 24000.
    EXPECT_EQ(sProbe.mStateFunc, nullptr);
    ULN_OBJ_SET_STATE(sStmt, ULN_S_S4);
    EXPECT_EQ(ulnStateGetStateFunc(&sProbe), ulnSFID_00);
    EXPECT_EQ(sProbe.mUlErrorCode, ULN_EI_24000_CURSOR);
}

TEST(UlnFrame, StatementFreeAndDisconnectMoveTheConnection)
{
    struct Case {
        int16_t mDbcState;
        uint32_t mStmtCount;
        uint8_t mAutoCommit;
        int16_t mNext;
    } const sCases[] = {
        {ULN_S_C5, 0, 1, ULN_S_C4}, {ULN_S_C5, 2, 1, ULN_S_C5}, {ULN_S_C6, 1, 1, ULN_S_C5},
        {ULN_S_C6, 0, 1, ULN_S_C4}, {ULN_S_C6, 0, 0, ULN_S_C6},
    };
    for (const Case &sCase : sCases) {
        DriverHandles sHandles;
        ULN_OBJ_SET_STATE(sHandles.mDbc, sCase.mDbcState);
        sHandles.mDbc->mStmtCount = sCase.mStmtCount;
        sHandles.mDbc->mAutoCommit = sCase.mAutoCommit;
        ULN_OBJ_SET_STATE(sHandles.mStmt, ULN_S_S1);
        // mStmtCount is the number of statements left after the free. From C6 with autocommit, one
        // remaining statement leads to C5 and none to C4; without autocommit the connection stays
        // in C6. The connection is passed as the call's argument, and its state is the one that is
        // checked.
        call(&sHandles.mStmt->mObj, ULN_OBJ_TYPE_STMT, ULN_FID_FREEHANDLE_STMT, sHandles.mDbc, 0);
        EXPECT_EQ(sHandles.mDbc->mObj.mState, sCase.mNext) << sCase.mDbcState << " " << sCase.mStmtCount;
    }
    // A statement waiting for data keeps the disconnect out.
    DriverHandles sHandles;
    ULN_OBJ_SET_STATE(sHandles.mDbc, ULN_S_C5);
    ULN_OBJ_SET_STATE(sHandles.mStmt, ULN_S_S8);
    CallResult sResult = call(&sHandles.mDbc->mObj, ULN_OBJ_TYPE_DBC, ULN_FID_DISCONNECT, nullptr, 0);
    EXPECT_EQ(sResult.mState, "HY010");
    EXPECT_EQ(sResult.mNextState, ULN_S_C5);
}

}  // namespace
