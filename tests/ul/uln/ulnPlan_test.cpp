// SQLGetPlan against the SQL test server, and the PlanGetResult reader's faults played
// on the fake link: another statement's plan, a length that cannot be held.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "cm/cmp/cmp.h"
#include "ul/uln/ulnCallback.h"
#include "ul/uln/ulnDescribe.h"
#include "ul/uln/uln_test_link.h"
#include "uln_test_sql_session.h"

namespace {

using zeph::test::Bytes;
using zeph::test::SqlSessionTest;
namespace sql = zeph::test::sql;


class Plan : public SqlSessionTest {};

TEST_F(Plan, APreparedStatementsPlanComesFromTheServerWhileExplainPlanIsOn)
{
    char *sPlan = nullptr;
    ASSERT_EQ(prepare(mStmt, "SELECT b FROM t WHERE a = 2"), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(ulnGetPlan(mStmt, &sPlan), SQL_ERROR);  // EXPLAIN_PLAN is off
    EXPECT_EQ(diag(mStmt), "HY010 Function sequence error.");
    EXPECT_EQ(mServer->opCount(sql::kOpPlanGet), 0u);

    ASSERT_EQ(ulnSetConnectAttr(mDbc, SQL_ATTR_EXPLAIN_PLAN, (void *)(uintptr_t)1, 0), SQL_SUCCESS) << diag(mDbc);
    ulnStmt *sFresh = newStatement();
    EXPECT_EQ(ulnGetPlan(sFresh, &sPlan), SQL_ERROR);  // nothing prepared
    EXPECT_EQ(diag(sFresh), "HY010 Function sequence error.");

    ASSERT_EQ(ulnGetPlan(mStmt, &sPlan), SQL_SUCCESS) << diag(mStmt);
    ASSERT_NE(sPlan, nullptr);
    EXPECT_NE(std::string(sPlan).find("SEARCH t"), std::string::npos) << sPlan;
    EXPECT_EQ(sPlan, mStmt->mPlanTree);
    EXPECT_EQ(mServer->opCount(sql::kOpPlanGet), 1u);

    // The next plan replaces the text.
    ASSERT_EQ(prepare(mStmt, "SELECT b FROM t"), SQL_SUCCESS) << diag(mStmt);
    ASSERT_EQ(ulnGetPlan(mStmt, &sPlan), SQL_SUCCESS) << diag(mStmt);
    EXPECT_NE(std::string(sPlan).find("SCAN t"), std::string::npos) << sPlan;
    EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_STMT, sFresh), SQL_SUCCESS);
}

class PlanReply : public zeph::test::LinkedDbcTest {
protected:
    ulnFnContext mStmtFn{};

    void SetUp() override
    {
        LinkedDbcTest::SetUp();
        mHandles.mStmt->mStatementID = 7;
        mHandles.mDbc->mConnectionTimeoutUsec = 100000;  // a read that waits for missing bytes ends soon
        cmiSetCallback(CMP_MODULE_DB, CMP_OP_DB_PlanGetResult, ulnCallbackPlanGetResult);
        ulnInitFnContext(&mStmtFn, ULN_FID_GETPLAN, mHandles.mStmt, ULN_OBJ_TYPE_STMT);
    }
    void TearDown() override
    {
        cmiSetCallback(CMP_MODULE_DB, CMP_OP_DB_PlanGetResult, nullptr);
        ulnStmtFreePlanTree(mHandles.mStmt);  // the test handles are freed without the statement path
        ulnDiagRecRemoveAll(&mHandles.mStmt->mObj);
        LinkedDbcTest::TearDown();
    }

    int32_t readReply(const Bytes &aReply)
    {
        zeph::test::serverSend(&mLink, zeph::test::makePacket(mReplySerial++ | CMP_HEADER_SERIAL_LAST, aReply.mBytes));
        mPt->mNeedReadProtocol = 1;
        return ulnReadProtocol(&mStmtFn, mPt, 2000000);
    }
};

TEST_F(PlanReply, ThePlanOfThisStatementIsKeptTerminated)
{
    Bytes sReply;
    sReply.u8(CMP_OP_DB_PlanGetResult).u32(7).u32(4).text("PLAN");
    ASSERT_EQ(readReply(sReply), 0) << diag(&mHandles.mStmt->mObj);
    ASSERT_NE(mHandles.mStmt->mPlanTree, nullptr);
    EXPECT_STREQ(mHandles.mStmt->mPlanTree, "PLAN");
}

TEST_F(PlanReply, AnotherStatementsPlanIsSkippedWithHY013)
{
    Bytes sReply;
    sReply.u8(CMP_OP_DB_PlanGetResult).u32(8).u32(4).text("PLAN");
    (void)readReply(sReply);  // the read reports the error posted on the call
    EXPECT_EQ(mHandles.mStmt->mPlanTree, nullptr);
    std::string sMessage;
    EXPECT_EQ(diag(&mHandles.mStmt->mObj, 1, &sMessage), "HY013");
    EXPECT_NE(sMessage.find("Statement IDs are not match in CallbackPlanGetResult."), std::string::npos) << sMessage;
}

TEST_F(PlanReply, ALengthThatCannotBeHeldIsRefusedNotWrapped)
{
    // 0xFFFFFFFF + 1 wraps to 0 in 32 bits: the text would then overrun an empty buffer.
    Bytes sReply;
    sReply.u8(CMP_OP_DB_PlanGetResult).u32(7).u32(0xFFFFFFFFu).text("PLAN");
    EXPECT_EQ(readReply(sReply), -1);  // the bytes announced never come
    EXPECT_EQ(mHandles.mStmt->mPlanTree, nullptr);
    // Longer than the rest of its one-block reply: refused before anything is sized by it.
    std::string sMessage;
    EXPECT_EQ(diag(&mHandles.mStmt->mObj, 1, &sMessage), "08S01");
    EXPECT_EQ(sMessage, "Communication link failure. The server announced a plan longer than its reply.");
}

}  // namespace
