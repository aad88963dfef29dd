// Deferred calls: the walk over a list as its edge cases, results found by number, lists
// freed; and the driver's fixed points, where deferred work on other nodes runs inside one
// call on a node, between its flush and its read.
#include "ul/ulsd/ulsd_test_nodes.h"

#include <algorithm>
#include <functional>

#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnEndTran.h"
#include "ul/uln/ulnStmt.h"

using namespace zeph::test;

namespace {

class ShardCallbackTest : public ShardNodesTest {};

// A statement with nothing prepared: its execute fails at once (-1), so a node that ran
// shows -1 and one that did not shows 0.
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
        std::vector<ulsdCallbackNode *> sAdded;
        for (int i = 0; i < sCase.mNodes; i++) {
            ASSERT_EQ(ulsdExecuteAddCallback(100 + i, sStmt, sList), 0);
            sAdded.push_back(*sList);
            EXPECT_EQ(sAdded.back()->mIndex, i);
        }
        ulsdCallbackNode *sHead = *sList;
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
    ulsdRemoveCallback(sNodes);
    *sList = nullptr;
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, mNodes[i], SQL_COMMIT), SQL_SUCCESS);
        EXPECT_EQ(seen(i), 1);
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
        ulsdRemoveCallback(sNode);
        *sList = nullptr;
    }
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
