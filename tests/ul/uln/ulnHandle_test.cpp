// Allocating and freeing statements and explicit descriptors: the parents' state moves,
// SQLFreeStmt's options, the statement limit, descriptors in use, the Free request without a link
// and allocate-and-free cycles.

#include "ul/uln/uln.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "uln_test_handles.h"

namespace {

using zeph::test::DriverHandles;
using zeph::test::diagState;

// A connection with no statement yet, "connected" by setting its state (the connect
// module is not part of this test).
struct HandleFixture {
    // Declared before mDbc because members are initialised in declaration order, and the
    // constructor reads mHandles.mDbc to set mDbc. Swapping the two would read the pointer before
    // it exists. mDbc borrows the connection, and mHandles keeps it.
    DriverHandles mHandles;
    ulnDbc *mDbc;

    HandleFixture() : mDbc(mHandles.mDbc)
    {
        // A ring whose head points at itself is an empty list. List and count are reset together,
        // so the count and the move back to C4 after the last free depend only on the statements a
        // test allocates itself.
        mDbc->mStmtList.mNext = &mDbc->mStmtList;
        mDbc->mStmtList.mPrev = &mDbc->mStmtList;
        mDbc->mStmtCount = 0;
        ULN_OBJ_SET_STATE(mDbc, ULN_S_C4);
    }

    // EXPECT is used because the ASSERT macros return without a value and so can't stand in a
    // function that returns a pointer. A failed allocation is recorded and the test goes on, so a
    // caller that needs the handle has to check it for null.
    ulnStmt *allocStmt()
    {
        void *sStmt = nullptr;
        EXPECT_EQ(ulnAllocHandle(SQL_HANDLE_STMT, mDbc, &sStmt), SQL_SUCCESS);
        return static_cast<ulnStmt *>(sStmt);
    }
    ulnDesc *allocDesc()
    {
        void *sDesc = nullptr;
        EXPECT_EQ(ulnAllocHandle(SQL_HANDLE_DESC, mDbc, &sDesc), SQL_SUCCESS);
        return static_cast<ulnDesc *>(sDesc);
    }
};

TEST(UlnAllocHandle, StateWalkOfTheConnectionAndItsStatements)
{
    HandleFixture sFx;
    ulnDbc *sDbc = sFx.mDbc;

    // Not connected: no statement, no descriptor.
    ULN_OBJ_SET_STATE(sDbc, ULN_S_C2);
    void *sOut = nullptr;
    EXPECT_EQ(ulnAllocHandle(SQL_HANDLE_STMT, sDbc, &sOut), SQL_ERROR);
    EXPECT_EQ(diagState(sDbc), "08003");
    EXPECT_EQ(ulnAllocHandle(SQL_HANDLE_DESC, sDbc, &sOut), SQL_ERROR);
    EXPECT_EQ(diagState(sDbc), "08003");
    // A refused allocation must not leave a trace in the count, or the connection would never
    // return to C4 after its real statements are freed.
    EXPECT_EQ(sDbc->mStmtCount, 0u);

    // C4 -> C5 with the first statement, back to C4 after the last.
    ULN_OBJ_SET_STATE(sDbc, ULN_S_C4);
    ulnStmt *sStmt1 = sFx.allocStmt();
    ASSERT_NE(sStmt1, nullptr);
    EXPECT_EQ(ULN_OBJ_GET_STATE(sDbc), ULN_S_C5);
    EXPECT_EQ(ULN_OBJ_GET_STATE(sStmt1), ULN_S_S1);
    EXPECT_EQ(sStmt1->mParentDbc, sDbc);
    ulnStmt *sStmt2 = sFx.allocStmt();
    EXPECT_EQ(sDbc->mStmtCount, 2u);
    // The two statements leave by different routes, ulnFreeHandle and SQL_DROP, and both must do
    // the same bookkeeping. The count goes 2, 1, 0: at 1 the connection is still in C5, and at 0
    // it is back in C4.
    EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_STMT, sStmt1), SQL_SUCCESS);
    EXPECT_EQ(ULN_OBJ_GET_STATE(sDbc), ULN_S_C5);
    EXPECT_EQ(ulnFreeStmt(sStmt2, SQL_DROP), SQL_SUCCESS);
    EXPECT_EQ(ULN_OBJ_GET_STATE(sDbc), ULN_S_C4);
    EXPECT_EQ(sDbc->mStmtCount, 0u);

    // A freed statement is an invalid handle, and so is one of the wrong kind.
    EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_STMT, sStmt1), SQL_INVALID_HANDLE);
    EXPECT_EQ(ulnFreeStmt(sStmt2, SQL_CLOSE), SQL_INVALID_HANDLE);
    // The connection is live, so this fails on its kind and not on its address. The two calls
    // before it pass stale pointers, and nothing is allocated in between that could have taken
    // over their addresses.
    EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_STMT, sDbc), SQL_INVALID_HANDLE);
    EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_STMT, nullptr), SQL_INVALID_HANDLE);
    // The standard handle types run from 1 to 4, so 5 is unknown. Freeing it reports an invalid
    // handle although sDbc is live, whereas allocating with type 5 returns SQL_ERROR.
    EXPECT_EQ(ulnFreeHandle(5, sDbc), SQL_INVALID_HANDLE);

    // C6 in autocommit: freeing a statement leaves C5 while statements remain.
    ulnStmt *sStmt3 = sFx.allocStmt();
    ulnStmt *sStmt4 = sFx.allocStmt();
    // Set by hand after both allocations, so that the frees start from C6 with two statements. The
    // first free leaves one and gives C5, the second leaves none and gives C4.
    ULN_OBJ_SET_STATE(sDbc, ULN_S_C6);
    EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_STMT, sStmt3), SQL_SUCCESS);
    EXPECT_EQ(ULN_OBJ_GET_STATE(sDbc), ULN_S_C5);
    EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_STMT, sStmt4), SQL_SUCCESS);
    EXPECT_EQ(ULN_OBJ_GET_STATE(sDbc), ULN_S_C4);
}

TEST(UlnAllocHandle, UnknownTypeGivesMinusOneAndANullHandleWithoutRecord)
{
    HandleFixture sFx;
    // Starts as a non-null address, so the null found after the call proves that the call itself
    // cleared it.
    void *sOut = &sFx;
    EXPECT_EQ(ulnAllocHandle(5, sFx.mDbc, &sOut), SQL_ERROR);
    EXPECT_EQ(sOut, nullptr);
    // Has to be checked before the next call, which does put a record, HY009, on the same
    // connection.
    EXPECT_EQ(sFx.mDbc->mObj.mDiagHeader.mNumber, 0);
    EXPECT_EQ(ulnAllocHandle(SQL_HANDLE_STMT, sFx.mDbc, nullptr), SQL_ERROR);
    EXPECT_EQ(diagState(sFx.mDbc), "HY009");
    // With no parent there is no object to hold a record, so the return code is the only report.
    // The next call gives a live statement where a descriptor needs a connection as its parent,
    // and gets the same answer.
    EXPECT_EQ(ulnAllocHandle(SQL_HANDLE_STMT, nullptr, &sOut), SQL_INVALID_HANDLE);
    EXPECT_EQ(ulnAllocHandle(SQL_HANDLE_DESC, sFx.mHandles.mStmt, &sOut), SQL_INVALID_HANDLE);
}

TEST(UlnAllocHandle, AConnectionKeepsOneClientIdFree)
{
    HandleFixture sFx;
    ulnStmt *sStmt = sFx.allocStmt();
    // Faking the count avoids allocating tens of thousands of statements. The next allocation
    // raises it from the limit less one to 65535, which is the limit itself, and the one after
    // that is refused.
    sFx.mDbc->mStmtCount = ULN_DBC_STMT_LIMIT - 1;  // as if that many were allocated
    void *sOut = nullptr;
    EXPECT_EQ(ulnAllocHandle(SQL_HANDLE_STMT, sFx.mDbc, &sOut), SQL_SUCCESS);
    EXPECT_EQ(sFx.mDbc->mStmtCount, 65535u);
    EXPECT_EQ(ulnAllocHandle(SQL_HANDLE_STMT, sFx.mDbc, &sOut), SQL_ERROR);
    EXPECT_EQ(diagState(sFx.mDbc), "HY000");
    // Two real statements exist, sStmt and the one in sOut, so the count is put back to 2 before
    // they are freed. The free of sOut also relies on the refused allocation having left the
    // earlier handle in place.
    sFx.mDbc->mStmtCount = 2;
    EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_STMT, sOut), SQL_SUCCESS);
    EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
}

TEST(UlnFreeStmt, OptionsAndTheStatesTheyLeave)
{
    HandleFixture sFx;
    ulnStmt *sStmt = sFx.allocStmt();
    // The fields up to mOption set up the call, and those from mReturn on are what it must give.
    // Closing a cursor goes back to the state before execution, so S5 leads to S3 for a prepared
    // statement but to S1 for a direct one.
    struct Case {
        const char *mWhat;
        int16_t mState;
        uint8_t mPrepared;
        uint16_t mOption;
        int16_t mReturn;
        const char *mSQLSTATE;
        int16_t mNextState;
    } sCases[] = {
        {"close in S5 prepared", ULN_S_S5, 1, SQL_CLOSE, SQL_SUCCESS, "", ULN_S_S3},
        {"close in S5 direct", ULN_S_S5, 0, SQL_CLOSE, SQL_SUCCESS, "", ULN_S_S1},
        {"close in S4 prepared", ULN_S_S4, 1, SQL_CLOSE, SQL_SUCCESS, "", ULN_S_S2},
        {"close in S7 prepared", ULN_S_S7, 1, SQL_CLOSE, SQL_SUCCESS, "", ULN_S_S3},
        {"unbind in S5", ULN_S_S5, 1, SQL_UNBIND, SQL_SUCCESS, "", ULN_S_S5},
        {"reset in S3", ULN_S_S3, 1, SQL_RESET_PARAMS, SQL_SUCCESS, "", ULN_S_S3},
        {"option 4", ULN_S_S3, 1, 4, SQL_ERROR, "HY092", ULN_S_S3},
        {"close while waiting for data", ULN_S_S8, 1, SQL_CLOSE, SQL_ERROR, "HY010", ULN_S_S8},
    };
    // One statement serves all the rows, so state and prepared flag are both set again each time.
    // The two error rows expect the state unchanged, and the last expects HY010 straight after a
    // row that left HY092, so an earlier record must not linger.
    for (const Case &sCase : sCases) {
        ULN_OBJ_SET_STATE(sStmt, sCase.mState);
        sStmt->mIsPrepared = sCase.mPrepared;
        EXPECT_EQ(ulnFreeStmt(sStmt, sCase.mOption), sCase.mReturn) << sCase.mWhat;
        EXPECT_EQ(diagState(sStmt), sCase.mSQLSTATE) << sCase.mWhat;
        EXPECT_EQ(ULN_OBJ_GET_STATE(sStmt), sCase.mNextState) << sCase.mWhat;
    }
    // The last row left the flag at 1. On a connected connection a prepared statement must get a
    // drop request out before it can go, so the flag is cleared first. The state is still S8,
    // which refuses SQL_CLOSE but not this free.
    sStmt->mIsPrepared = 0;
    EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
}

TEST(UlnFreeStmt, UnbindAndResetEmptyTheDescriptorsButKeepTheirAssociations)
{
    HandleFixture sFx;
    ulnStmt *sStmt = sFx.allocStmt();
    ulnStmt *sOther = sFx.allocStmt();
    ulnDesc *sExplicit = sFx.allocDesc();
    // Making the descriptor the statement's ARD and entering the statement in the descriptor's
    // list are separate steps. sOther gets only the second, so the list holds two statements while
    // one of them uses the descriptor.
    ASSERT_EQ(ulnStmtSetArd(sStmt, sExplicit), 0);
    ASSERT_EQ(ulnDescAddStmtToAssociatedStmtList(sStmt, sExplicit), 0);
    ASSERT_EQ(ulnDescAddStmtToAssociatedStmtList(sOther, sExplicit), 0);
    for (uint16_t i = 1; i <= 3; i++) {
        ASSERT_EQ(ulnSetDescField(sStmt->mOrgArd, i, 1010, &sStmt), SQL_SUCCESS);
        ASSERT_EQ(ulnSetDescField(ulnStmtGetApd(sStmt), i, 1010, &sStmt), SQL_SUCCESS);
        ASSERT_EQ(ulnSetDescField(ulnStmtGetIpd(sStmt), i, 1005, ULN_ARG_FROM_INT(5)), SQL_SUCCESS);
    }
    EXPECT_EQ(sExplicit->mCount, 3);  // records land on the statement's current ARD
    // Set to a non-zero value by hand, as nothing is executed here, so that the reset to 0 further
    // down can be seen.
    sStmt->mParamSetSizeSent = 10;

    // SQL_UNBIND has to act on the current ARD, here the explicit one, and not on the implicit
    // mOrgArd. Its count drops from 3 to 0 and record 1 can no longer be found.
    ASSERT_EQ(ulnFreeStmt(sStmt, SQL_UNBIND), SQL_SUCCESS);
    EXPECT_EQ(sExplicit->mCount, 0);
    EXPECT_EQ(ulnDescGetDescRec(sExplicit, 1), nullptr);
    int sAssociations = 0;
    // The list is circular, so the walk ends on meeting the head again and not on null. Both sStmt
    // and sOther must still be there after the unbind.
    for (vqlListNode *n = sExplicit->mAssociatedStmtList.mNext; n != &sExplicit->mAssociatedStmtList; n = n->mNext) {
        sAssociations++;
    }
    EXPECT_EQ(sAssociations, 2);
    EXPECT_EQ(ulnStmtGetArd(sStmt), sExplicit);

    ASSERT_EQ(ulnFreeStmt(sStmt, SQL_RESET_PARAMS), SQL_SUCCESS);
    EXPECT_EQ(ulnStmtGetApd(sStmt)->mCount, 0);
    EXPECT_EQ(ulnStmtGetIpd(sStmt)->mCount, 0);
    EXPECT_EQ(sStmt->mParamSetSizeSent, 0u);
    ASSERT_EQ(ulnSetDescField(ulnStmtGetApd(sStmt), 2, 1010, &sStmt), SQL_SUCCESS);  // usable again

    // The statements go first, because a descriptor that a statement still uses as its ARD refuses
    // to be freed with HY013.
    EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
    EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_STMT, sOther), SQL_SUCCESS);
    EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_DESC, sExplicit), SQL_SUCCESS);
}

TEST(UlnFreeHandleDesc, ImplicitRefusedInUseRefusedAndFreedOnceItsStatementIsGone)
{
    HandleFixture sFx;
    ulnStmt *sStmt = sFx.allocStmt();
    ulnDesc *sExplicit = sFx.allocDesc();
    // For a descriptor the state field holds how it was allocated, which is what tells an explicit
    // one from the implicit ones that belong to a statement.
    EXPECT_EQ(ULN_OBJ_GET_STATE(sExplicit), ULN_DESC_ALLOCTYPE_EXPLICIT);
    EXPECT_EQ(sFx.mDbc->mDescCount, 1u);

    EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_DESC, ulnStmtGetIrd(sStmt)), SQL_ERROR);
    EXPECT_EQ(diagState(ulnStmtGetIrd(sStmt)), "HY017");

    ASSERT_EQ(ulnStmtSetArd(sStmt, sExplicit), 0);
    ASSERT_EQ(ulnDescAddStmtToAssociatedStmtList(sStmt, sExplicit), 0);
    EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_DESC, sExplicit), SQL_ERROR);
    EXPECT_EQ(diagState(sExplicit), "HY013");
    int32_t sData = 0;
    EXPECT_EQ(ulnSetDescField(sExplicit, 0, 20, ULN_ARG_FROM_INT(4)), SQL_SUCCESS);  // still works
    // Written through mOrgArd, but the statement's current ARD is sExplicit, so this also reaches
    // the descriptor whose free was just refused.
    EXPECT_EQ(ulnSetDescField(sStmt->mOrgArd, 1, 1010, &sData), SQL_SUCCESS);

    // Freeing the statement must also end its use of sExplicit. That is why the same free that
    // gave HY013 above succeeds on the next line and takes mDescCount from 1 to 0.
    EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
    EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_DESC, sExplicit), SQL_SUCCESS);
    EXPECT_EQ(sFx.mDbc->mDescCount, 0u);
    EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_DESC, sExplicit), SQL_INVALID_HANDLE);
}

TEST(UlnFreeHandleDesc, AStatementThatMovedOnKeepsTheDescriptorItUsesNow)
{
    HandleFixture sFx;
    ulnStmt *sStmt = sFx.allocStmt();
    ulnDesc *sFirst = sFx.allocDesc();
    ulnDesc *sSecond = sFx.allocDesc();
    ASSERT_EQ(ulnStmtSetArd(sStmt, sFirst), 0);
    ASSERT_EQ(ulnDescAddStmtToAssociatedStmtList(sStmt, sFirst), 0);
    // The statement takes the second without the first hearing of it.
    sStmt->mAttrArd = sSecond;
    ASSERT_EQ(ulnDescAddStmtToAssociatedStmtList(sStmt, sSecond), 0);

    // The list of sFirst still names sStmt, but the statement now uses sSecond. Being listed is
    // therefore not enough to count as in use, and freeing sFirst must not put the statement back
    // on its implicit ARD.
    EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_DESC, sFirst), SQL_SUCCESS);
    EXPECT_EQ(ulnStmtGetArd(sStmt), sSecond);
    EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
    EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_DESC, sSecond), SQL_SUCCESS);
}

// The exchange with the server is tested against the SQL test server
// (ulnFreeRequest_test.cpp); here the connection has no link at all.
TEST(UlnFreeHandleStmt, APreparedStatementWhoseDropCannotLeaveStays)
{
    HandleFixture sFx;
    ulnStmt *sStmt = sFx.allocStmt();
    // Prepared and connected together mean that the server has to be told of the drop. Without a
    // link that fails with 08S01, and the statement must stay whole: live, still counted, and able
    // to be freed later.
    sStmt->mIsPrepared = 1;
    sFx.mDbc->mIsConnected = 1;
    EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_ERROR);
    EXPECT_EQ(diagState(sStmt), "08S01");
    EXPECT_EQ(ulnObjectIsLive(sStmt), VQP_TRUE);
    EXPECT_EQ(sFx.mDbc->mStmtCount, 1u);

    // Not connected: nothing is sent and the statement goes.
    sFx.mDbc->mIsConnected = 0;
    EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
    EXPECT_EQ(ulnObjectIsLive(sStmt), VQP_FALSE);
}

// A thread that found a handle live remembers it; a free on another thread, or a new
// handle at the freed address, must still be seen.
TEST(UlnObjectIsLive, AFreeOnAnotherThreadIsSeen)
{
    HandleFixture sFx;
    ulnStmt *sStmt = sFx.allocStmt();
    ASSERT_EQ(ulnObjectIsLive(sStmt), VQP_TRUE);
    // Asked twice on purpose: the first call lets this thread remember the handle, and the second
    // can be answered from that memory, which the free on the other thread must then make void.
    ASSERT_EQ(ulnObjectIsLive(sStmt), VQP_TRUE);
    // Joined at once, so the free has finished before this thread asks again and the result does
    // not depend on timing.
    std::thread([&] { EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS); }).join();
    EXPECT_EQ(ulnObjectIsLive(sStmt), VQP_FALSE);
    EXPECT_EQ(ulnFreeStmt(sStmt, SQL_CLOSE), SQL_INVALID_HANDLE);

    // Another handle found live on this thread, then freed here.
    ulnStmt *sOther = sFx.allocStmt();
    ASSERT_EQ(ulnObjectIsLive(sOther), VQP_TRUE);
    EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_STMT, sOther), SQL_SUCCESS);
    EXPECT_EQ(ulnObjectIsLive(sOther), VQP_FALSE);
}

TEST(UlnAllocHandle, AllocateAndFreeCyclesLeaveNothing)
{
    HandleFixture sFx;
    // Taken after the fixture is built, so the references its own handles hold are part of the
    // baseline and only what the cycles leave behind would show as a difference.
    uint32_t sBefore = uluChunkPoolGetReferenceCount(sFx.mHandles.mPool);
    for (int i = 0; i < 100; i++) {
        ulnStmt *sStmt = sFx.allocStmt();
        ulnDesc *sDesc = sFx.allocDesc();
        ASSERT_NE(sStmt, nullptr);
        ASSERT_NE(sDesc, nullptr);
        int32_t sData = 0;
        // The record number grows with the cycle, from 1 to 100, so the statement is freed with a
        // record at a different position each time. sDesc was never made the ARD, so it can go
        // before the statement.
        ASSERT_EQ(ulnSetDescField(ulnStmtGetArd(sStmt), (int16_t)(1 + i), 1010, &sData), SQL_SUCCESS);
        ASSERT_EQ(ulnFreeHandle(SQL_HANDLE_DESC, sDesc), SQL_SUCCESS);
        ASSERT_EQ(ulnFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
    }
    EXPECT_EQ(uluChunkPoolGetReferenceCount(sFx.mHandles.mPool), sBefore);
    EXPECT_EQ(ULN_OBJ_GET_STATE(sFx.mDbc), ULN_S_C4);
}

}  // namespace

namespace {

/* ---- environments and connections ---- */

TEST(UlnAllocHandleEnvDbc, StateWalkOfTheEnvironmentAndItsConnections)
{
    void *sEnv = nullptr;
    // This entry point gives an environment that already reports version 3 with no attribute set,
    // and the connection made from it must carry the same 3.
    ASSERT_EQ(ulnAllocHandleStd(SQL_HANDLE_ENV, nullptr, &sEnv), SQL_SUCCESS);
    ulnEnv *sEnvHandle = static_cast<ulnEnv *>(sEnv);
    EXPECT_EQ(ulnEnvGetOdbcVersion(sEnvHandle), 3u);
    EXPECT_EQ(ULN_OBJ_GET_STATE(sEnvHandle), ULN_S_E1);

    void *sDbc1 = nullptr;
    void *sDbc2 = nullptr;
    ASSERT_EQ(ulnAllocHandle(SQL_HANDLE_DBC, sEnv, &sDbc1), SQL_SUCCESS);
    EXPECT_EQ(ULN_OBJ_GET_STATE(sEnvHandle), ULN_S_E2);
    ASSERT_EQ(ulnAllocHandle(SQL_HANDLE_DBC, sEnv, &sDbc2), SQL_SUCCESS);
    ulnDbc *sConn = static_cast<ulnDbc *>(sDbc1);
    EXPECT_EQ(sConn->mParentEnv, sEnvHandle);
    EXPECT_EQ(sConn->mOdbcVersion, 3u);
    EXPECT_EQ(ULN_OBJ_GET_STATE(sConn), ULN_S_C2);
    // The record goes to the environment, as the parent of the call. No connection may be added
    // either: the two frees below must be enough to bring the environment back to E1.
    EXPECT_EQ(ulnAllocHandle(SQL_HANDLE_DBC, sEnv, nullptr), SQL_ERROR);
    EXPECT_EQ(diagState(sEnv), "HY009");

    // The environment stays while it has connections; a connected connection stays.
    EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_ENV, sEnv), SQL_ERROR);
    EXPECT_EQ(diagState(sEnv), "HY010");
    ULN_OBJ_SET_STATE(sConn, ULN_S_C4);
    EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_DBC, sDbc1), SQL_ERROR);
    EXPECT_EQ(diagState(sDbc1), "HY010");
    // Back to C2 by hand, since a connection in C4 refuses to be freed and no disconnect is run
    // here.
    ULN_OBJ_SET_STATE(sConn, ULN_S_C2);

    EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_DBC, sDbc1), SQL_SUCCESS);
    EXPECT_EQ(ULN_OBJ_GET_STATE(sEnvHandle), ULN_S_E2);
    EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_DBC, sDbc1), SQL_INVALID_HANDLE);
    EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_DBC, sDbc2), SQL_SUCCESS);
    EXPECT_EQ(ULN_OBJ_GET_STATE(sEnvHandle), ULN_S_E1);
    EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_ENV, sEnv), SQL_SUCCESS);
    EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_ENV, sEnv), SQL_ERROR);  // a bad environment is an error
}

TEST(UlnAllocHandleEnvDbc, StatementOnANewConnectionNeedsAConnection)
{
    void *sEnv = nullptr;
    void *sDbc = nullptr;
    void *sStmt = nullptr;
    ASSERT_EQ(ulnAllocHandle(SQL_HANDLE_ENV, nullptr, &sEnv), SQL_SUCCESS);
    ASSERT_EQ(ulnAllocHandle(SQL_HANDLE_DBC, sEnv, &sDbc), SQL_SUCCESS);
    // A new connection starts in C2, so this fails just as it does for one that was moved back to
    // C2 by hand.
    EXPECT_EQ(ulnAllocHandle(SQL_HANDLE_STMT, sDbc, &sStmt), SQL_ERROR);
    EXPECT_EQ(diagState(sDbc), "08003");
    ULN_OBJ_SET_STATE(static_cast<ulnDbc *>(sDbc), ULN_S_C4);  // connected, as the connect would leave it
    ASSERT_EQ(ulnAllocHandle(SQL_HANDLE_STMT, sDbc, &sStmt), SQL_SUCCESS);
    EXPECT_EQ(ULN_OBJ_GET_STATE(static_cast<ulnDbc *>(sDbc)), ULN_S_C5);
    EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
    EXPECT_EQ(ULN_OBJ_GET_STATE(static_cast<ulnDbc *>(sDbc)), ULN_S_C4);
    // Freeing the last statement returns the connection to C4, not C2, so it still counts as
    // connected and would refuse the next free with HY010.
    ULN_OBJ_SET_STATE(static_cast<ulnDbc *>(sDbc), ULN_S_C2);
    EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_DBC, sDbc), SQL_SUCCESS);
    EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_ENV, sEnv), SQL_SUCCESS);
}

TEST(UlnAllocHandleEnvDbc, CyclesOfEveryKindLeaveNothing)
{
    // Each cycle builds the whole tree and takes it down from the leaves up. A later cycle may be
    // handed addresses that an earlier one freed, and those must be accepted as live handles
    // again.
    for (int i = 0; i < 20; i++) {
        void *sEnv = nullptr;
        void *sDbc = nullptr;
        void *sStmt = nullptr;
        void *sDesc = nullptr;
        ASSERT_EQ(ulnAllocHandle(SQL_HANDLE_ENV, nullptr, &sEnv), SQL_SUCCESS);
        ASSERT_EQ(ulnAllocHandle(SQL_HANDLE_DBC, sEnv, &sDbc), SQL_SUCCESS);
        ULN_OBJ_SET_STATE(static_cast<ulnDbc *>(sDbc), ULN_S_C4);
        ASSERT_EQ(ulnAllocHandle(SQL_HANDLE_STMT, sDbc, &sStmt), SQL_SUCCESS);
        ASSERT_EQ(ulnAllocHandle(SQL_HANDLE_DESC, sDbc, &sDesc), SQL_SUCCESS);
        ASSERT_EQ(ulnFreeHandle(SQL_HANDLE_DESC, sDesc), SQL_SUCCESS);
        // Tried before anything else is allocated, so the address can't belong to a new handle
        // yet.
        EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_DESC, sDesc), SQL_INVALID_HANDLE);
        ASSERT_EQ(ulnFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
        ULN_OBJ_SET_STATE(static_cast<ulnDbc *>(sDbc), ULN_S_C2);
        ASSERT_EQ(ulnFreeHandle(SQL_HANDLE_DBC, sDbc), SQL_SUCCESS);
        ASSERT_EQ(ulnFreeHandle(SQL_HANDLE_ENV, sEnv), SQL_SUCCESS);
    }
}

}  // namespace
