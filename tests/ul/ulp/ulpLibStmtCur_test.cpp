// The statements of a connection: names that share a bucket, cursors linked to named
// statements or owning their node, the cache of direct statements with its eviction in
// insertion order (and an evicted node kept while it is in use), and the marking after a
// real failover.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ulp_test_server.h"

namespace {

using zeph::test::esqlConnect;
using zeph::test::esqlRun;
using zeph::test::EsqlStatement;
using zeph::test::kStmtCacheEntries;

// Two names of the same bucket, the first given.
std::pair<std::string, std::string> namesOfOneBucket(const std::string &aPrefix)
{
    std::string sFirst = aPrefix + "0";
    for (int i = 1;; i++) {
        std::string sName = aPrefix + std::to_string(i);
        if ((uint32_t)ulpHashFunc(sName.c_str()) % 32 == (uint32_t)ulpHashFunc(sFirst.c_str()) % 32) {
            return {sFirst, sName};
        }
    }
}

class EsqlStatements : public zeph::test::EsqlConnectedTest {
protected:
    // A node with its own handle, prepared (state and kept text) as the statement
    // handlers leave it.
    ulpStmtNode *preparedNode(const char *aName, const std::string &aSql)
    {
        EsqlStatement sStmt(S_Prepare);
        ulpStmtNode  *sNode = ulpLibStNewNode(&sStmt.record(), aName);
        EXPECT_NE(sNode, nullptr);
        EXPECT_EQ(SQLAllocStmt(mConn->mHdbc, &sNode->mStmt), SQL_SUCCESS);
        EXPECT_TRUE(ulpLibStSetQueryStr(sNode, aSql.c_str()));
        sNode->mStmtState = ULP_NODE_EXECUTE;
        return sNode;
    }

    static bool handleIsLive(void *aHandle)
    {
        SQLINTEGER sValue = 0;
        return SQLGetStmtAttr(aHandle, SQL_ATTR_ROW_ARRAY_SIZE, &sValue, 0, nullptr) == SQL_SUCCESS;
    }
};

TEST_F(EsqlStatements, NamesOfOneBucketAreFoundAndRemoved)
{
    auto [sFirst, sSecond] = namesOfOneBucket("stmt");
    EsqlStatement sStmt(S_Prepare);
    for (const std::string &sName : {sFirst, sSecond}) {
        ulpStmtNode *sNode = ulpLibStNewNode(&sStmt.record(), sName.c_str());
        ASSERT_NE(sNode, nullptr);
        ASSERT_EQ(ulpLibStAddStmt(&mConn->mStmtTab, sNode), sNode);
    }
    ulpStmtNode *sDuplicate = ulpLibStNewNode(&sStmt.record(), sSecond.c_str());
    EXPECT_EQ(ulpLibStAddStmt(&mConn->mStmtTab, sDuplicate), nullptr);
    ulpLibStFreeNode(sDuplicate);
    for (const std::string &sName : {sFirst, sSecond}) {
        ulpStmtNode *sFound = ulpLibStLookupStmt(&mConn->mStmtTab, sName.c_str());
        ASSERT_NE(sFound, nullptr) << sName;
        EXPECT_STREQ(sFound->mStmtName, sName.c_str());
    }

    // A cursor on the first statement shares its node; deleting the cursor keeps the
    // statement with an empty cursor name. A cursor-only node goes with its cursor.
    auto [sCurA, sCurB] = namesOfOneBucket("cur");
    ulpStmtNode *sShared = ulpLibStLookupStmt(&mConn->mStmtTab, sFirst.c_str());
    ulpLibStAddCurLink(&mConn->mCursorTab, sShared, sCurA.c_str());
    ulpStmtNode *sOwn = ulpLibStNewNode(&sStmt.record(), nullptr);
    ulpLibStAddCurLink(&mConn->mCursorTab, sOwn, sCurB.c_str());
    EXPECT_EQ(ulpLibStLookupCur(&mConn->mCursorTab, sCurA.c_str()), sShared);
    EXPECT_EQ(ulpLibStLookupCur(&mConn->mCursorTab, sCurB.c_str()), sOwn);
    EXPECT_EQ(ulpLibStDeleteCur(&mConn->mCursorTab, sCurA.c_str()), 0);
    EXPECT_STREQ(sShared->mCursorName, "");
    EXPECT_EQ(ulpLibStLookupStmt(&mConn->mStmtTab, sFirst.c_str()), sShared);
    EXPECT_EQ(ulpLibStLookupCur(&mConn->mCursorTab, sCurA.c_str()), nullptr);
    EXPECT_EQ(ulpLibStDeleteCur(&mConn->mCursorTab, sCurB.c_str()), 0);
    EXPECT_EQ(ulpLibStDeleteCur(&mConn->mCursorTab, sCurB.c_str()), -1);
    EXPECT_EQ(mConn->mCursorTab.mNumNode, 0);

    // A name over 50 characters is refused into the sqlca.
    const std::string sLong(51, 's');
    sStmt.stmtName(sLong);
    EXPECT_EQ(ulpLibStNewNode(&sStmt.record(), sLong.c_str()), nullptr);
    EXPECT_STREQ(ulpGetSqlca()->sqlerrm.sqlerrmc, ("Statement name [" + sLong + "] is too long. (max length is 50)").c_str());
    // DISCONNECT (the fixture's) frees the rest.
}

// The cache keeps 1000 entries; the 1001st drops the entry added first, however often it
// was used, and a text one blank longer is another entry.
TEST_F(EsqlStatements, TheCacheEvictsInInsertionOrder)
{
    std::vector<void *> sHandles;
    for (int i = 0; i < kStmtCacheEntries; i++) {
        ulpStmtNode *sNode = preparedNode(nullptr, "SELECT " + std::to_string(i));
        sHandles.push_back(sNode->mStmt);
        ulpLibStAddUnnamedStmt(&mConn->mCacheTab, sNode);
    }
    for (int sUse = 0; sUse < 5; sUse++) {
        ulpStmtNode *sFirst = ulpLibStLookupUnnamedStmt(&mConn->mCacheTab, "SELECT 0");
        ASSERT_NE(sFirst, nullptr);
        ulpLibStReleaseUnnamedStmt(sFirst);
    }
    EXPECT_EQ(ulpLibStLookupUnnamedStmt(&mConn->mCacheTab, "SELECT 0 "), nullptr);
    ulpLibStAddUnnamedStmt(&mConn->mCacheTab, preparedNode(nullptr, "SELECT 1000"));
    EXPECT_EQ(mConn->mCacheTab.mNumNode, kStmtCacheEntries);
    EXPECT_EQ(ulpLibStLookupUnnamedStmt(&mConn->mCacheTab, "SELECT 0"), nullptr);
    EXPECT_FALSE(handleIsLive(sHandles[0])) << "the evicted entry's handle is dropped";
    EXPECT_TRUE(handleIsLive(sHandles[1]));

    // An entry in use when it is evicted keeps its node and handle until its user is done.
    ulpStmtNode *sHeld = ulpLibStLookupUnnamedStmt(&mConn->mCacheTab, "SELECT 1");
    ASSERT_NE(sHeld, nullptr);
    ulpLibStAddUnnamedStmt(&mConn->mCacheTab, preparedNode(nullptr, "SELECT 1001"));
    EXPECT_EQ(ulpLibStLookupUnnamedStmt(&mConn->mCacheTab, "SELECT 1"), nullptr);
    EXPECT_TRUE(handleIsLive(sHeld->mStmt));
    EXPECT_STREQ(sHeld->mQueryStr, "SELECT 1");
    ulpLibStReleaseUnnamedStmt(sHeld);
    EXPECT_FALSE(handleIsLive(sHandles[1]));
}

class EsqlFailover : public EsqlStatements {
protected:
    size_t listeners() const override { return 2; }
    std::string connectText() const override { return failoverText(); }
};

// A real "Failover success" through the CLI report: its SQLCODE, every prepared or cached
// node marked for re-preparation, and the open cursors closed.
TEST_F(EsqlFailover, FailoverSuccessMarksStatementsAndClosesCursors)
{
    ulpStmtNode *sNamed = preparedNode("named", "SELECT a FROM t");
    ASSERT_EQ(ulpLibStAddStmt(&mConn->mStmtTab, sNamed), sNamed);
    ulpLibStAddCurLink(&mConn->mCursorTab, sNamed, "namedcur");
    ulpStmtNode *sCursor = preparedNode(nullptr, "SELECT a FROM t");
    sCursor->mCurState = ULP_CURSOR_OPEN;
    ulpLibStAddCurLink(&mConn->mCursorTab, sCursor, "owncur");
    ulpStmtNode *sCached = preparedNode(nullptr, "SELECT 1");
    ulpLibStAddUnnamedStmt(&mConn->mCacheTab, sCached);
    ulpStmtNode *sNew = preparedNode("fresh", "SELECT 2");
    sNew->mStmtState = ULP_NODE_INITIAL;  // never prepared: nothing to prepare again
    ASSERT_EQ(ulpLibStAddStmt(&mConn->mStmtTab, sNew), sNew);
    for (ulpStmtNode *sOpen : {sNamed, sCursor}) {
        ASSERT_EQ(SQLExecDirect(sOpen->mStmt, reinterpret_cast<SQLCHAR *>(const_cast<char *>("SELECT a FROM t")),
                                SQL_NTS),
                  SQL_SUCCESS);
    }

    ASSERT_TRUE(mServer->stopListener(0));
    SQLRETURN sRc = SQLExecDirect(mConn->mHstmt, reinterpret_cast<SQLCHAR *>(const_cast<char *>("SELECT 3")), SQL_NTS);
    ASSERT_EQ(sRc, SQL_ERROR);
    (void)ulpSetErrorInfo4CLI(mConn, mConn->mHstmt, sRc, ulpGetSqlca(), ulpGetSqlcode(), ulpGetSqlstate(),
                              ULP_ERR_HANDLE_OTHER);
    EXPECT_EQ(*ulpGetSqlcode(), -332176) << ulpGetSqlca()->sqlerrm.sqlerrmc;
    EXPECT_EQ(ulpGetSqlca()->sqlcode, -1);
    EXPECT_EQ(std::string(ulpGetSqlca()->sqlerrm.sqlerrmc).rfind("Failover success", 0), 0u);
    EXPECT_EQ(sNamed->mNeedReprepare, 1);
    EXPECT_EQ(sCursor->mNeedReprepare, 1);
    EXPECT_EQ(sCached->mNeedReprepare, 1);
    EXPECT_EQ(sNew->mNeedReprepare, 0);
    for (ulpStmtNode *sClosed : {sNamed, sCursor}) {
        EXPECT_EQ(SQLFetch(sClosed->mStmt), SQL_ERROR) << "the cursor was closed";
    }
    EXPECT_EQ(mServer->acceptCount(1), 1u) << "the connection moved to the alternate";
}

} // namespace
