// Deferred calls: the walk over a list as its edge cases, results found by number, lists
// freed; and the driver's fixed points, where deferred work on other nodes runs inside one
// call on a node, between its flush and its read.
#include "ul/ulsd/ulsd_test_nodes.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

#include "support/zeph_test_support.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnEndTran.h"
#include "ul/uln/ulnStmt.h"

using namespace zeph::test;

namespace {

class ShardCallbackTest : public ShardNodesTest {};

// A statement with nothing prepared: its execute fails at once (-1), so a node that ran
// shows -1 and one that did not shows 0. The nodes hang on another statement's list; the
// walk hands the rest of them to the list of the head's own statement.
TEST_F(ShardCallbackTest, TheWalkRunsTheHeadAndCarriesOnOnlyFromMultiplesOfTen)
{
    struct Case {
        const char      *mName;
        int              mNodes;        // nodes added, the newest with index mNodes - 1
        std::vector<int> mRan;          // indexes (as added) that ran
        int              mHeadAfter;    // index (as added) the list head is at afterwards; -1 empty
    };
    const Case sCases[] = {
        {"indexes 2, 1, 0", 3, {2}, 1},
        {"a single node of index 0", 1, {0}, -1},
        {"a head of index 10", 11, {10, 9}, 8},  // the second node leaves the list at its next
    };
    ulnStmt *sStmt = stmt(mStmts[0]);
    for (const Case &sCase : sCases) {
        SCOPED_TRACE(sCase.mName);
        ulsdCallbackNode **sList = ulsdStmtCallList(sStmt);
        ulsdCallbackNode **sPlacedOn = ulsdStmtCallList(stmt(mStmts[1]));
        std::vector<ulsdCallbackNode *> sAdded;
        for (int i = 0; i < sCase.mNodes; i++) {
            ASSERT_EQ(ulsdExecuteAddCallback(100 + i, sStmt, sPlacedOn), 0);
            sAdded.push_back(*sPlacedOn);
            EXPECT_EQ(sAdded.back()->mIndex, i);
        }
        ulsdCallbackNode *sHead = *sPlacedOn;
        ulsdDoCallback(sHead);
        for (int i = 0; i < sCase.mNodes; i++) {
            bool sRan = std::find(sCase.mRan.begin(), sCase.mRan.end(), i) != sCase.mRan.end();
            EXPECT_EQ(sAdded[i]->mResult, sRan ? SQL_ERROR : 0) << "node " << i;
            EXPECT_EQ(ulsdGetResultCallback(100 + i, sHead, 0), sRan ? SQL_ERROR : 0);
        }
        EXPECT_EQ(*sList, sCase.mHeadAfter < 0 ? nullptr : sAdded[sCase.mHeadAfter]);
        if (sCase.mNodes == 11) {
            EXPECT_EQ(sAdded[9]->mIndex, 8);
        }
        ulsdRemoveCallback(sHead);
        EXPECT_EQ(*sList, nullptr);
        EXPECT_EQ(*sPlacedOn, nullptr) << "the remove empties the list the nodes were added to";
    }
}

TEST_F(ShardCallbackTest, ResultsAreFoundByNumberAndAnEndOfTransactionRunsOnRequest)
{
    ulsdCallbackNode *sList = nullptr;
    run(1, "INSERT INTO t VALUES (1, 'b')");
    ASSERT_EQ(ulsdEndTranAddCallback(7, dbc(mNodes[1]), SQL_COMMIT, &sList), 0);
    EXPECT_EQ(sList->mResult, ULSD_CALLBACK_NOT_RUN);
    EXPECT_EQ(ulsdGetResultCallback(8, sList, 1), ULSD_CALLBACK_NO_NODE);
    EXPECT_EQ(ulsdGetResultCallback(7, sList, 0), ULSD_CALLBACK_NOT_RUN);
    EXPECT_EQ(seen(1), 0);
    EXPECT_EQ(ulsdGetResultCallback(7, sList, 1), SQL_SUCCESS);
    EXPECT_EQ(seen(1), 1);
    ulsdRemoveCallback(sList);
}

// Executes on B and C hung on A's statement run inside one execute on A: the head's own
// statement carries the next node, so each node's execute runs the one behind it.
TEST_F(ShardCallbackTest, DeferredExecutesRunInsideAnExecuteOnAnotherNode)
{
    ASSERT_EQ(SQLPrepare(mStmts[1], text("INSERT INTO t VALUES (1, 'b')"), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLPrepare(mStmts[2], text("INSERT INTO t VALUES (1, 'c')"), SQL_NTS), SQL_SUCCESS);
    ulsdCallbackNode **sList = ulsdStmtCallList(stmt(mStmts[0]));
    ASSERT_EQ(ulsdExecuteAddCallback(1, stmt(mStmts[1]), sList), 0);
    ASSERT_EQ(ulsdExecuteAddCallback(2, stmt(mStmts[2]), sList), 0);
    ulsdCallbackNode *sNodes = *sList;
    ASSERT_EQ(SQLExecDirect(mStmts[0], text("INSERT INTO t VALUES (1, 'a')"), SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(ulsdGetResultCallback(1, sNodes, 0), SQL_SUCCESS);
    EXPECT_EQ(ulsdGetResultCallback(2, sNodes, 0), SQL_SUCCESS);
    EXPECT_EQ(mServers[1]->opCount(85), 1u);  // ExecuteV2
    EXPECT_EQ(mServers[2]->opCount(85), 1u);
    EXPECT_EQ(*sList, nullptr) << "the walk took the nodes off A's list";
    ulsdRemoveCallback(sNodes);
    // A's next execute walks an empty list, not the freed nodes.
    ASSERT_EQ(SQLExecDirect(mStmts[0], text("INSERT INTO t VALUES (2, 'a')"), SQL_NTS), SQL_SUCCESS);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, mNodes[i], SQL_COMMIT), SQL_SUCCESS);
        EXPECT_EQ(seen(i), i == 0 ? 2 : 1);
    }
}

// An end of transaction of B hung on A's connection runs at A's commit and at A's savepoint.
TEST_F(ShardCallbackTest, ADeferredEndOfTransactionRunsAtACommitAndAtASavepoint)
{
    const std::function<void()> sTriggers[] = {
        [&] { EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, mNodes[0], SQL_COMMIT), SQL_SUCCESS); },
        [&] { EXPECT_EQ(ulnSetSavepoint(dbc(mNodes[0]), "sp", 2), 0) << diagOf(SQL_HANDLE_DBC, mNodes[0]); },
    };
    int sRow = 0;
    for (const auto &sTrigger : sTriggers) {
        std::string sInsert = "INSERT INTO t VALUES (" + std::to_string(++sRow) + ", 'b')";
        run(1, sInsert.c_str());
        run(0, "SELECT * FROM t");
        ulsdCallbackNode **sList = ulsdDbcCallList(dbc(mNodes[0]));
        // The node's owner list is B's connection, which the walk empties.
        ASSERT_EQ(ulsdEndTranAddCallback(1, dbc(mNodes[1]), SQL_COMMIT, sList), 0);
        ulsdCallbackNode *sNode = *sList;
        sTrigger();
        EXPECT_EQ(sNode->mResult, SQL_SUCCESS);
        EXPECT_EQ(seen(1), sRow);
        EXPECT_EQ(*sList, nullptr);
        ulsdRemoveCallback(sNode);
    }
    // Removed before any walk, the node leaves no dangling head on A's connection.
    ulsdCallbackNode **sList = ulsdDbcCallList(dbc(mNodes[0]));
    ASSERT_EQ(ulsdEndTranAddCallback(2, dbc(mNodes[1]), SQL_COMMIT, sList), 0);
    ulsdRemoveCallback(*sList);
    EXPECT_EQ(*sList, nullptr);
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, mNodes[0], SQL_COMMIT), SQL_SUCCESS);
}

// Runs aBody on a thread of its own and fails the test program at once if it has not
// ended within the limit: a deadlock must not hang the run.
void withinTimeLimit(const std::function<void()> &aBody)
{
    std::promise<void> sDone;
    std::future<void>  sEnded = sDone.get_future();
    std::thread        sRunner([&] {
        aBody();
        sDone.set_value();
    });
    if (sEnded.wait_for(kLoadedMachineBound) != std::future_status::ready) {
        std::fprintf(stderr, "deferred call deadlocked\n");
        std::_Exit(1);
    }
    sRunner.join();
}

// A node whose call would run on the connection its list runs under can never run there:
// the list runs mid-exchange under that connection's lock. Added to its own handle's list
// it is refused; hung on a sibling statement's list it is refused when the walk meets it,
// and the call on the list's handle goes on.
TEST_F(ShardCallbackTest, ANodeOnItsOwnConnectionsListIsRefusedNotDeadlocked)
{
    SQLHSTMT sSibling = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mNodes[0], &sSibling), SQL_SUCCESS);
    ASSERT_EQ(SQLPrepare(sSibling, text("INSERT INTO t VALUES (9, 'sibling')"), SQL_NTS), SQL_SUCCESS);
    withinTimeLimit([&] {
        ulnStmt *sStmt = stmt(mStmts[0]);
        ulnDbc  *sDbc = dbc(mNodes[0]);
        struct Refused {
            const char                *mName;
            std::function<int32_t()>   mAdd;
            ulsdCallbackNode         **mList;
        };
        const Refused kRefused[] = {
            {"an end of transaction on its own connection",
             [&] { return ulsdEndTranAddCallback(1, sDbc, SQL_COMMIT, ulsdDbcCallList(sDbc)); }, ulsdDbcCallList(sDbc)},
            {"an execute on its own statement",
             [&] { return ulsdExecuteAddCallback(2, sStmt, ulsdStmtCallList(sStmt)); }, ulsdStmtCallList(sStmt)},
            {"an execute on its own connection's list",
             [&] { return ulsdExecuteAddCallback(3, sStmt, ulsdDbcCallList(sDbc)); }, ulsdDbcCallList(sDbc)},
        };
        for (const Refused &sCase : kRefused) {
            SCOPED_TRACE(sCase.mName);
            EXPECT_EQ(sCase.mAdd(), -1);
            EXPECT_EQ(*sCase.mList, nullptr);
            EXPECT_EQ(diagOf(SQL_HANDLE_DBC, mNodes[0]).substr(0, 5), "HY000");
        }
        ulsdCallbackNode **sList = ulsdStmtCallList(sStmt);
        ASSERT_EQ(ulsdExecuteAddCallback(4, stmt(sSibling), sList), 0);
        ASSERT_EQ(ulsdEndTranAddCallback(5, sDbc, SQL_COMMIT, sList), 0);
        ulsdCallbackNode *sNodes = *sList;
        EXPECT_EQ(SQLExecDirect(mStmts[0], text("INSERT INTO t VALUES (1, 'a')"), SQL_NTS), SQL_SUCCESS)
            << diagOf(SQL_HANDLE_STMT, mStmts[0]);
        EXPECT_EQ(ulsdGetResultCallback(4, sNodes, 0), SQL_ERROR);
        EXPECT_EQ(ulsdGetResultCallback(5, sNodes, 0), SQL_ERROR);
        EXPECT_EQ(*sList, nullptr);
        ulsdRemoveCallback(sNodes);
    });
    // Only the list's own statement ran: the sibling's row is not there.
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, mNodes[0], SQL_COMMIT), SQL_SUCCESS);
    EXPECT_EQ(seen(0), 1);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sSibling), SQL_SUCCESS);
}

TEST_F(ShardCallbackTest, RowBufferExecutionRefusesImpossibleRows)
{
    uint8_t  sRow[16];
    uint32_t sOffsets[1025] = {};
    uint32_t sSizes[1025] = {};
    ulnStmt *sStmt = stmt(mStmts[0]);
    EXPECT_EQ(ulsdExecuteForMtDataRows(sStmt, sRow, sizeof(sRow), sOffsets, sSizes, 1025), SQL_ERROR);
    EXPECT_EQ(ulsdExecuteForMtDataRows(sStmt, sRow, 0, sOffsets, sSizes, 1), SQL_ERROR);
    EXPECT_EQ(ulsdExecuteForMtDataRows(sStmt, nullptr, sizeof(sRow), sOffsets, sSizes, 1), SQL_ERROR);
    EXPECT_EQ(diagOf(SQL_HANDLE_STMT, mStmts[0]), "");
    EXPECT_EQ(mServers[0]->opCount(85), 0u);
}

} // namespace
