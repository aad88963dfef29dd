// The XA hand-over: connections the XA interface opens, before the runtime's first
// statement or after it, are adopted by their XA_NAME or as the default connection; they
// cannot be disconnected by embedded SQL; an XA close resets only a default connection
// that XA owns. Its own program: the first test opens before any statement.
#include <gtest/gtest.h>

#include <string>

#include "support/zeph_test_support.h"
#include "ulp_test_server.h"

namespace {

using zeph::test::esqlConnect;
using zeph::test::esqlRun;
using zeph::test::EsqlResult;

class EsqlXa : public zeph::test::EsqlServerTest {
protected:
    std::string openString(const std::string &aXaName) const
    {
        return "SERVER=127.0.0.1;PORT_NO=" + std::to_string(mServer->port()) + ";UID=sys;PWD=manager" +
               (aXaName.empty() ? "" : ";XA_NAME=" + aXaName) + ";XA_LOG_DIR=" + mLogDir.path().string();
    }
    int xaOpen(int aRmid, const std::string &aXaName)
    {
        std::string sText = openString(aXaName);
        return ulxXaOpen(sText.data(), aRmid, 0);
    }
    int xaClose(int aRmid) { return ulxXaClose(const_cast<char *>(""), aRmid, 0); }

    zeph::test::TempDir mLogDir;
};

TEST_F(EsqlXa, AConnectionOpenedBeforeTheFirstStatementIsAdoptedByName)
{
    ASSERT_EQ(gUlpLibDoInitProc.load(), 1) << "no statement ran before this test";
    ASSERT_EQ(xaOpen(1, "xa1"), XA_OK);
    EsqlResult sUse = esqlRun(S_AutoCommit, "xa1", 1);
    EXPECT_EQ(sUse.mSqlcode, 0) << sUse.mMessage;
    ulpConnNode *sNode = ulpLibConLookupConn("xa1");
    ASSERT_NE(sNode, nullptr);
    EXPECT_EQ(sNode->mIsXa, 1);
    EXPECT_EQ(sNode->mXaRMID, 1);
    EsqlResult sDisconnect = esqlRun(S_Disconnect, "xa1");
    EXPECT_EQ(sDisconnect.mSqlcode, -1);
    EXPECT_EQ(sDisconnect.mMessage, "Cannot connect or disconnect in a XA Env.");
    EXPECT_EQ(esqlConnect("xa1", "sys", "manager", text().c_str()).mSqlcode, -589826);
    EXPECT_EQ(xaClose(1), XA_OK);
}

TEST_F(EsqlXa, AConnectionOpenedLaterWithoutANameBecomesTheDefaultUntilXaCloses)
{
    ASSERT_EQ(xaOpen(2, ""), XA_OK);
    EXPECT_EQ(ulpLibConGetDefaultConn()->mIsXa, 1);
    EXPECT_EQ(esqlRun(S_AutoCommit, nullptr, 1).mSqlcode, 0);
    EXPECT_EQ(esqlConnect(nullptr, "sys", "manager", text().c_str()).mSqlcode, -589826);
    EXPECT_EQ(esqlRun(S_Disconnect).mMessage, "Cannot connect or disconnect in a XA Env.");
    EXPECT_EQ(xaClose(2), XA_OK);
    EXPECT_EQ(esqlRun(S_AutoCommit, nullptr, 1).mSqlcode, -2) << "XA took its default connection back";
}

// A default connection made by CONNECT is not XA's: closing another XA connection leaves
// it usable.
TEST_F(EsqlXa, XaCloseLeavesAConnectedDefaultConnectionUsable)
{
    ASSERT_EQ(esqlConnect(nullptr, "sys", "manager", text().c_str()).mSqlcode, 0);
    ASSERT_EQ(xaOpen(3, "xa3"), XA_OK);
    EXPECT_EQ(esqlRun(S_AutoCommit, "xa3", 1).mSqlcode, 0);
    EXPECT_EQ(xaClose(3), XA_OK);
    EsqlResult sDefault = esqlRun(S_AutoCommit, nullptr, 1);
    EXPECT_EQ(sDefault.mSqlcode, 0) << sDefault.mMessage;
    EXPECT_EQ(esqlRun(S_Disconnect).mSqlcode, 0);
}

} // namespace
