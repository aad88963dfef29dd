// Shard transactions over three live nodes: the two-phase prepare and end of a pending
// transaction, a refused prepare, a pending transaction ended from a fresh connection, the
// cases that send nothing, the XID size limit, the partial rollback, and the marks a node's
// error reply leaves.
#include "ul/ulsd/ulsd_test_nodes.h"

#include <string>

#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnRequestWriters.h"
#include "ul/ulx/ulx.h"

using namespace zeph::test;

namespace {

constexpr uint8_t kOpShardPrepare = 97, kOpShardEndPendingTx = 99;
constexpr uint32_t kShardNodeError = 0x410FA000;  // the server's code of a shard node's error

class ShardTransactionTest : public ShardNodesTest {
protected:
    // Prepares node i's transaction under the XID; its return code, the flag through *aFlag.
    int16_t prepare(int aNode, const std::string &aXid, uint8_t *aFlag)
    {
        *aFlag = 9;
        return ulsdShardPrepareTran(dbc(mNodes[aNode]), (uint32_t)aXid.size(),
                                    reinterpret_cast<uint8_t *>(const_cast<char *>(aXid.data())), aFlag);
    }
    int16_t endPending(SQLHDBC aDbc, const std::string &aXid, int16_t aCompletion)
    {
        return ulsdShardEndPendingTran(dbc(aDbc), (uint32_t)aXid.size(),
                                       reinterpret_cast<uint8_t *>(const_cast<char *>(aXid.data())), aCompletion);
    }
};

TEST_F(ShardTransactionTest, TwoPhaseCommitOverThreeNodes)
{
    for (int sRound = 0; sRound < 2; sRound++) {
        SCOPED_TRACE(sRound == 0 ? "commit" : "rollback");
        const std::string sXid = "gtx-" + std::to_string(sRound);
        run(0, sRound == 0 ? "INSERT INTO t VALUES (1, 'a')" : "INSERT INTO t VALUES (2, 'a')");
        run(1, sRound == 0 ? "INSERT INTO t VALUES (1, 'b')" : "INSERT INTO t VALUES (2, 'b')");
        run(2, "SELECT * FROM t");
        uint8_t sFlags[3];
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(prepare(i, sXid, &sFlags[i]), SQL_SUCCESS) << diagOf(SQL_HANDLE_DBC, mNodes[i]);
        }
        EXPECT_EQ(sFlags[0], 0);
        EXPECT_EQ(sFlags[1], 0);
        EXPECT_EQ(sFlags[2], 1);
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(seen(i), sRound == 0 ? 0 : i < 2 ? 1 : 0);
        }
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(endPending(mNodes[i], sXid, sRound == 0 ? 0 : 1), SQL_SUCCESS)
                << diagOf(SQL_HANDLE_DBC, mNodes[i]);
        }
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(seen(i), i < 2 ? 1 : 0);
        }
    }
}

// The pending transaction belongs to the server: a fresh connection ends it after the
// preparing one is gone.
TEST_F(ShardTransactionTest, APendingTransactionIsEndedFromAFreshConnection)
{
    run(0, "INSERT INTO t VALUES (1, 'a')");
    uint8_t sFlag = 0;
    ASSERT_EQ(prepare(0, "left-behind", &sFlag), SQL_SUCCESS);
    ASSERT_EQ(SQLDisconnect(mNodes[0]), SQL_SUCCESS);
    EXPECT_EQ(seen(0), 0);
    SQLHDBC sFresh = connect(0, false);
    EXPECT_EQ(endPending(sFresh, "left-behind", 0), SQL_SUCCESS) << diagOf(SQL_HANDLE_DBC, sFresh);
    EXPECT_EQ(seen(0), 1);
}

// What answers without asking the server: autocommit, a completion out of range, a closed
// connection, an XA alias; and the longest XID that can be sent.
TEST_F(ShardTransactionTest, CasesThatSendNothing)
{
    SQLHDBC sAuto = mWatchers[0];
    dbc(sAuto)->mShardDbcCxt.mReadOnly = 1;
    uint8_t sFlag = 9;
    uint8_t sXid[] = "x";
    EXPECT_EQ(ulsdShardPrepareTran(dbc(sAuto), 1, sXid, &sFlag), SQL_SUCCESS);
    EXPECT_EQ(sFlag, 1);
    EXPECT_EQ(endPending(mNodes[0], "x", 2), SQL_ERROR);
    EXPECT_EQ(diagOf(SQL_HANDLE_DBC, mNodes[0]), "HY012 Invalid transaction operation code.");
    EXPECT_EQ(mServers[0]->opCount(kOpShardPrepare), 0u);
    EXPECT_EQ(mServers[0]->opCount(kOpShardEndPendingTx), 0u);

    SQLHDBC sClosed = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, mEnv, &sClosed), SQL_SUCCESS);
    mDbcs.push_back(sClosed);
    EXPECT_EQ(ulsdShardPrepareTran(dbc(sClosed), 1, sXid, &sFlag), SQL_ERROR);
    EXPECT_EQ(diagOf(SQL_HANDLE_DBC, sClosed).substr(0, 5), "08003");

    ulxXaConnection *sXa = nullptr;
    ASSERT_EQ(ulxAddConnection(77, &sXa, 0), 0);
    ASSERT_EQ(ulxConnEnlist(dbc(sClosed), 77), 0);
    EXPECT_EQ(ulsdShardPrepareTran(dbc(sClosed), 1, sXid, &sFlag), SQL_ERROR);
    EXPECT_EQ(diagOf(SQL_HANDLE_DBC, sClosed), "");
    EXPECT_EQ(ulxDeleteConnection(77), 0);

    // A prepare is held to the longest XID its end can carry (32,745 bytes): one prepared
    // under a longer XID could never be ended, and the node would stay locked.
    run(0, "INSERT INTO t VALUES (1, 'a')");
    std::string sLongest(ULN_REQ_SHARD_XID_MAX, 'x');
    ASSERT_EQ(sLongest.size(), 32745u);
    for (size_t sLength : {sLongest.size() + 1, (size_t)ULN_REQ_SHARD_XID_ROOM + 1, (size_t)65536}) {
        SCOPED_TRACE(sLength);
        EXPECT_EQ(prepare(0, std::string(sLength, 'x'), &sFlag), SQL_ERROR);
        EXPECT_EQ(diagOf(SQL_HANDLE_DBC, mNodes[0]).substr(0, 5), "HY090");
        EXPECT_EQ(endPending(mNodes[0], std::string(sLength, 'x'), 0), SQL_ERROR);
    }
    EXPECT_EQ(mServers[0]->opCount(kOpShardPrepare), 0u);
    EXPECT_EQ(mServers[0]->opCount(kOpShardEndPendingTx), 0u);
    EXPECT_EQ(prepare(0, sLongest, &sFlag), SQL_SUCCESS) << diagOf(SQL_HANDLE_DBC, mNodes[0]);
    EXPECT_EQ(sFlag, 0);
    EXPECT_EQ(seen(0), 0);
    EXPECT_EQ(endPending(mNodes[0], sLongest, 0), SQL_SUCCESS) << diagOf(SQL_HANDLE_DBC, mNodes[0]);
    EXPECT_EQ(mServers[0]->opCount(kOpShardEndPendingTx), 1u);
    EXPECT_EQ(seen(0), 1);
}

class ShardRefusalTest : public ShardTransactionTest {
protected:
    void configure(int aNode, SqlServerConfig &aConfig) const override
    {
        if (aNode == 0) {
            aConfig.mFaults = {{.mOp = kOpShardPrepare, .mOccurrence = 1, .mFault = SqlFault::ErrorResult,
                                .mCode = kShardNodeError, .mMessage = "prepare refused ShardPrepareResult 1"}};
        }
    }
};

// A node refusing its prepare names its flag in the error's text; the coordinator then
// rolls the others back.
TEST_F(ShardRefusalTest, ARefusedPrepareTakesItsFlagFromTheErrorAndTheOthersRollBack)
{
    run(0, "INSERT INTO t VALUES (1, 'a')");
    run(1, "INSERT INTO t VALUES (1, 'b')");
    uint8_t sFlag = 0;
    EXPECT_EQ(prepare(1, "refused", &sFlag), SQL_SUCCESS);
    EXPECT_EQ(prepare(0, "refused", &sFlag), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(sFlag, 1);
    EXPECT_EQ(dbc(mNodes[0])->mShardDbcCxt.mNodeFailure, 1);
    EXPECT_EQ(diagOf(SQL_HANDLE_DBC, mNodes[0]), "HY000 prepare refused ShardPrepareResult 1");
    EXPECT_EQ(endPending(mNodes[1], "refused", 1), SQL_SUCCESS);
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, mNodes[0], SQL_ROLLBACK), SQL_SUCCESS);
    EXPECT_EQ(seen(0), 0);
    EXPECT_EQ(seen(1), 0);
}

TEST_F(ShardTransactionTest, PartialRollbackUndoesOnlyTheLastStatement)
{
    run(0, "INSERT INTO t VALUES (1, 'first')");
    run(0, "INSERT INTO t VALUES (2, 'second')");
    EXPECT_EQ(ulsdnStmtShardStmtPartialRollback(dbc(mNodes[0])), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_DBC, mNodes[0]);
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, mNodes[0], SQL_COMMIT), SQL_SUCCESS);
    EXPECT_EQ(seen(0), 1);
    SQLHDBC sClosed = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, mEnv, &sClosed), SQL_SUCCESS);
    mDbcs.push_back(sClosed);
    EXPECT_EQ(ulsdnStmtShardStmtPartialRollback(dbc(sClosed)), SQL_ERROR);
    EXPECT_EQ(diagOf(SQL_HANDLE_DBC, sClosed).substr(0, 5), "08003");
}

class ShardMarksTest : public ShardTransactionTest {
protected:
    void configure(int aNode, SqlServerConfig &aConfig) const override
    {
        if (aNode == 0) {
            const uint8_t kTransaction = 45;
            for (auto [sOccurrence, sMessage] : std::initializer_list<std::pair<uint32_t, const char *>>{
                     {1, "node error Data Node SMN=7 Disconnect=N"},
                     {2, "node error Data Node SMN=3 Disconnect=N"},
                     {3, "node lost Data Node SMN=9"}}) {
                aConfig.mFaults.push_back({.mOp = kTransaction, .mOccurrence = sOccurrence,
                                           .mFault = SqlFault::ErrorResult, .mCode = kShardNodeError,
                                           .mMessage = sMessage});
            }
        }
    }
};

// "Data Node SMN=" raises the shard meta number of the connection and of its linked one,
// only upward; an error without "Disconnect=N" marks both as failed nodes.
TEST_F(ShardMarksTest, NodeErrorsRaiseTheMetaNumberAndMarkFailures)
{
    ulnDbc *sNode = dbc(mNodes[0]);
    ulnDbc *sLinked = dbc(mNodes[1]);
    sNode->mShardDbcCxt.mLinkedDbc = sLinked;
    struct Case {
        int64_t mMeta;
        uint8_t mFailure;
    };
    const Case sCases[] = {{7, 0}, {7, 0}, {9, 1}};
    for (const Case &sCase : sCases) {
        (void)SQLEndTran(SQL_HANDLE_DBC, mNodes[0], SQL_COMMIT);
        for (ulnDbc *sDbc : {sNode, sLinked}) {
            EXPECT_EQ(sDbc->mShardDbcCxt.mShardMetaNumber, sCase.mMeta);
            EXPECT_EQ(sDbc->mShardDbcCxt.mNodeFailure, sCase.mFailure);
        }
    }
    sNode->mShardDbcCxt.mLinkedDbc = nullptr;
}

} // namespace
