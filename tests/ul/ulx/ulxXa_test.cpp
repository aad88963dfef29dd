// The resource-manager functions end to end: the test is the transaction manager, an
// application handle enlisted in the RMID runs the SQL, a plain connection watches, and
// the SQL test server keeps the branches on SQLite.
#include "ul/ulx/ulx_test_tm.h"

#include <climits>
#include <ctime>
#include <functional>
#include <set>

#include "cm/cmp/cmp.h"
#include "support/zephsrv/zephsrv_sqlite_rows.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnStart.h"
#include "ul/uln/uln_test_peer.h"
#include "ul/ulx/ulx.h"

using namespace zeph::test;

namespace {

class XaTest : public XaServerTest {};

TEST_F(XaTest, PreparedWorkIsUnseenUntilCommitAndRollbackDropsIt)
{
    ASSERT_EQ(open(1), XA_OK);
    SQLHSTMT sApp = enlist(1);
    XID      sXid = makeXid("global-1", "branch-1");
    prepareBranch(1, sApp, sXid, "INSERT INTO t VALUES (1, 'one')");
    EXPECT_EQ(seen(), 0);
    EXPECT_EQ(kRm.mCommit(&sXid, 1, TMNOFLAGS), XA_OK);
    EXPECT_EQ(seen(), 1);

    XID sSecond = makeXid("global-2", "branch-1");
    prepareBranch(1, sApp, sSecond, "INSERT INTO t VALUES (2, 'two')");
    EXPECT_EQ(kRm.mRollback(&sSecond, 1, TMNOFLAGS), XA_OK);
    EXPECT_EQ(seen(), 1);
    EXPECT_TRUE(mServer->xaBranches().empty());
    EXPECT_EQ(close(1), XA_OK);
}

TEST_F(XaTest, OnePhaseCommitAndAReadOnlyBranch)
{
    ASSERT_EQ(open(1), XA_OK);
    SQLHSTMT sApp = enlist(1);
    XID      sXid = makeXid("one-phase", "");
    ASSERT_EQ(kRm.mStart(&sXid, 1, TMNOFLAGS), XA_OK);
    run(sApp, "INSERT INTO t VALUES (1, 'one')");
    EXPECT_EQ(seen(), 0);
    ASSERT_EQ(kRm.mEnd(&sXid, 1, TMSUCCESS), XA_OK);
    EXPECT_EQ(kRm.mCommit(&sXid, 1, TMONEPHASE), XA_OK);
    EXPECT_EQ(seen(), 1);

    XID sReader = makeXid("reader", "b");
    ASSERT_EQ(kRm.mStart(&sReader, 1, TMNOFLAGS), XA_OK);
    run(sApp, "SELECT * FROM t");
    ASSERT_EQ(kRm.mEnd(&sReader, 1, TMSUCCESS), XA_OK);
    EXPECT_EQ(kRm.mPrepare(&sReader, 1, TMNOFLAGS), XA_RDONLY);
    // A read-only branch is over at its prepare: nothing is left to commit.
    EXPECT_EQ(kRm.mCommit(&sReader, 1, TMNOFLAGS), XAER_NOTA);
    EXPECT_EQ(close(1), XA_OK);
}

// The enlisted handle's autocommit belongs to the branch while one is active; the
// attributes that enlist a plain handle now find the open RMID.
TEST_F(XaTest, EnlistingFindsTheOpenRmidAndAutocommitWaitsForTheBranch)
{
    ASSERT_EQ(open(4), XA_OK);
    SQLHDBC sDtc = nullptr;
    SQLHDBC sXa = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, mEnv, &sDtc), SQL_SUCCESS);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, mEnv, &sXa), SQL_SUCCESS);
    mApps.push_back(sDtc);
    mApps.push_back(sXa);
    EXPECT_EQ(SQLSetConnectAttr(sDtc, SQL_ATTR_ENLIST_IN_DTC, reinterpret_cast<SQLPOINTER>(1), 0), SQL_SUCCESS);
    EXPECT_EQ(SQLSetConnectAttr(sXa, SQL_ATTR_ENLIST_IN_XA, reinterpret_cast<SQLPOINTER>(1), 0), SQL_SUCCESS);
    SQLHSTMT sApp = enlist(4);
    XID      sXid = makeXid("ac", "1");
    ASSERT_EQ(kRm.mStart(&sXid, 4, TMNOFLAGS), XA_OK);
    EXPECT_EQ(SQLSetConnectAttr(sXa, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0),
              SQL_ERROR);
    EXPECT_EQ(diagOf(SQL_HANDLE_DBC, sXa).substr(0, 5), "HY011");
    run(sApp, "INSERT INTO t VALUES (1, 'one')");
    ASSERT_EQ(kRm.mEnd(&sXid, 4, TMSUCCESS), XA_OK);
    EXPECT_EQ(kRm.mRollback(&sXid, 4, TMNOFLAGS), XA_OK);
    EXPECT_EQ(seen(), 0);

    // Once the RMID is closed the handles are plain and unconnected again.
    EXPECT_EQ(close(4), XA_OK);
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, sXa, SQL_COMMIT), SQL_ERROR);
    EXPECT_EQ(diagOf(SQL_HANDLE_DBC, sXa).substr(0, 5), "08003");
    EXPECT_EQ(SQLExecDirect(sApp, text("SELECT 1"), SQL_NTS), SQL_INVALID_HANDLE);
}

// Prepared branches belong to the server: after the link is gone a new open finds both.
TEST_F(XaTest, RecoverListsPreparedBranchesAfterTheLinkDropped)
{
    ASSERT_EQ(open(1), XA_OK);
    SQLHSTMT sApp = enlist(1);
    XID      sWriter = makeXid("recover", "writer");
    XID      sOther = makeXid("recover", "other");
    prepareBranch(1, sApp, sWriter, "INSERT INTO t VALUES (1, 'one')");
    prepareBranch(1, sApp, sOther, nullptr, true);
    EXPECT_EQ(kRm.mFree(nullptr, 1, TMNOFLAGS), XA_OK);
    std::erase(mOpened, 1);

    ASSERT_EQ(open(1), XA_OK);
    XID sFound[8];
    ASSERT_EQ(kRm.mRecover(sFound, 8, 1, TMSTARTRSCAN | TMENDRSCAN), 2);
    std::set<std::string> sNames = {xidName(sFound[0]), xidName(sFound[1])};
    EXPECT_EQ(sNames, (std::set<std::string>{"recover/writer", "recover/other"}));
    EXPECT_EQ(sFound[0].formatID, 7);
    EXPECT_EQ(kRm.mCommit(&sWriter, 1, TMNOFLAGS), XA_OK);
    EXPECT_EQ(kRm.mRollback(&sOther, 1, TMNOFLAGS), XA_OK);
    EXPECT_EQ(seen(), 1);
    EXPECT_EQ(kRm.mRecover(sFound, 8, 1, TMSTARTRSCAN | TMENDRSCAN), 0);
    EXPECT_EQ(close(1), XA_OK);
}

XID gTooLong()
{
    XID sXid = makeXid(std::string(64, 'g'), std::string(64, 'b'));
    sXid.bqual_length = 65;  // 129 in all
    return sXid;
}

// The state rules: what each call answers, and whether it reached the server.
TEST_F(XaTest, StateRulesAnswerWithoutAskingTheServerWhenTheyCan)
{
    XID  sXid = makeXid("rules", "1");
    XID  sLong = gTooLong();
    XID  sNegative = makeXid("neg", "");
    sNegative.gtrid_length = -1;
    XID  sScan[2];
    int  sHandle = 0, sRetval = 0;
    char sNone[] = "";
    ASSERT_EQ(open(2), XA_OK);
    struct Case {
        const char          *mName;
        std::function<int()> mCall;
        int                  mExpected;
        bool                 mSends;
    };
    const Case sCases[] = {
        {"open TMASYNC", [&] { return kRm.mOpen(sNone, 3, TMASYNC); }, XAER_ASYNC, false},
        {"close TMASYNC", [&] { return kRm.mClose(sNone, 2, TMASYNC); }, XAER_ASYNC, false},
        {"start TMASYNC", [&] { return kRm.mStart(&sXid, 2, TMASYNC); }, XAER_ASYNC, false},
        {"end TMASYNC", [&] { return kRm.mEnd(&sXid, 2, TMASYNC); }, XAER_ASYNC, false},
        {"prepare TMASYNC", [&] { return kRm.mPrepare(&sXid, 2, TMASYNC); }, XAER_ASYNC, false},
        {"commit TMASYNC", [&] { return kRm.mCommit(&sXid, 2, TMASYNC); }, XAER_ASYNC, false},
        {"rollback TMASYNC", [&] { return kRm.mRollback(&sXid, 2, TMASYNC); }, XAER_ASYNC, false},
        {"forget TMASYNC", [&] { return kRm.mForget(&sXid, 2, TMASYNC); }, XAER_ASYNC, false},
        {"recover TMASYNC", [&] { return kRm.mRecover(sScan, 2, 2, TMASYNC | TMSTARTRSCAN); }, XAER_ASYNC, false},
        {"heuristic TMASYNC", [&] { return kRm.mHeuristicCompleted(&sXid, 2, TMASYNC); }, XAER_ASYNC, false},
        {"free TMASYNC", [&] { return kRm.mFree(sNone, 2, TMASYNC); }, XAER_ASYNC, false},
        {"complete", [&] { return kRm.mComplete(&sHandle, &sRetval, 2, TMNOFLAGS); }, XAER_ASYNC, false},
        {"start of an unopened RMID", [&] { return kRm.mStart(&sXid, 9, TMNOFLAGS); }, XAER_PROTO, false},
        {"recover of an unopened RMID", [&] { return kRm.mRecover(sScan, 2, 9, TMSTARTRSCAN); }, XAER_PROTO, false},
        {"close of an unopened RMID", [&] { return kRm.mClose(sNone, 9, TMNOFLAGS); }, XAER_PROTO, false},
        {"duplicate open", [&] { return open(2); }, XAER_INVAL, false},
        {"open of a negative RMID", [&] { return open(-1); }, XAER_INVAL, false},
        {"open with flags an open does not take", [&] { return open(3, "", 0x7FFFFFFF); }, XAER_INVAL, false},
        {"open with TMNOWAIT", [&] { return open(3, "", TMNOWAIT); }, XAER_INVAL, false},
        {"commit of 129 bytes", [&] { return kRm.mCommit(&sLong, 2, TMNOFLAGS); }, XAER_NOTA, false},
        {"rollback of 129 bytes", [&] { return kRm.mRollback(&sLong, 2, TMNOFLAGS); }, XAER_NOTA, false},
        {"forget of 129 bytes", [&] { return kRm.mForget(&sLong, 2, TMNOFLAGS); }, XAER_NOTA, false},
        {"commit of a negative length", [&] { return kRm.mCommit(&sNegative, 2, TMNOFLAGS); }, XAER_NOTA, false},
        {"recover with a null array", [&] { return kRm.mRecover(nullptr, 2, 2, TMSTARTRSCAN); }, XAER_INVAL, false},
        {"recover with a negative count", [&] { return kRm.mRecover(sScan, -1, 2, TMSTARTRSCAN); }, XAER_INVAL,
         false},
        {"start", [&] { return kRm.mStart(&sXid, 2, TMNOFLAGS); }, XA_OK, true},
        {"close while active", [&] { return kRm.mClose(sNone, 2, TMNOFLAGS); }, XAER_PROTO, false},
        // The refused close changed nothing: the branch is still there to end and roll back.
        {"end after that", [&] { return kRm.mEnd(&sXid, 2, TMSUCCESS); }, XA_OK, true},
        {"recover after that", [&] { return kRm.mRecover(sScan, 2, 2, TMSTARTRSCAN); }, 0, true},
        {"rollback after that", [&] { return kRm.mRollback(&sXid, 2, TMNOFLAGS); }, XA_OK, true},
        {"close", [&] { return close(2); }, XA_OK, true},
        {"close again", [&] { return kRm.mClose(sNone, 2, TMNOFLAGS); }, XAER_PROTO, false},
    };
    for (const Case &sCase : sCases) {
        SCOPED_TRACE(sCase.mName);
        size_t sBefore = xaRequests();
        EXPECT_EQ(sCase.mCall(), sCase.mExpected);
        EXPECT_EQ(xaRequests() > sBefore, sCase.mSends);
    }
    ulxXaConnection *sRecord = nullptr;
    EXPECT_EQ(ulxFindConnection(-1, &sRecord), -1);
    EXPECT_EQ(ulxFindConnection(3, &sRecord), -1);
    EXPECT_TRUE(mServer->xaBranches().empty()) << ::testing::PrintToString(mServer->xaBranches());
    std::string sLog = logText();
    EXPECT_NE(sLog.find("ulxXaClose     : XAER_PROTO : [ERR-00000] state transition error\n"), std::string::npos)
        << sLog;
    EXPECT_NE(sLog.find("ulxXaCommit     : XAER_NOTA : [ERR-00000] the specified XID does not exist\n"),
              std::string::npos);
    EXPECT_NE(sLog.find("ulxXaRecover     : XAER_INVAL : [ERR-00000] invalid options\n"), std::string::npos);
}

TEST_F(XaTest, AFailedConnectLeavesNoRecordAndOneLogLine)
{
    EXPECT_EQ(open(5, connectionText() + ";UID=nobody;PWD=x;CONNECTION_TIMEOUT=1;PORT_NO=1;XA_LOG_DIR=" +
                          mLogDir.path().string()),
              XAER_RMERR);
    ulxXaConnection *sRecord = nullptr;
    EXPECT_EQ(ulxFindConnection(5, &sRecord), -1);
    std::string sLog = logText();
    EXPECT_EQ(std::count(sLog.begin(), sLog.end(), '\n'), 3) << sLog;  // the two lines and the empty one
    EXPECT_NE(sLog.find("5:\nulxXaOpen     : XAER_RMERR : [ERR-"), std::string::npos) << sLog;
    EXPECT_EQ(open(5), XA_OK);
    EXPECT_EQ(close(5), XA_OK);
}

// A scan over five prepared branches, in pieces, and the scans the manager may get wrong.
TEST_F(XaTest, RecoverScansHandOutTheFetchedListInPieces)
{
    ASSERT_EQ(open(1), XA_OK);
    SQLHSTMT         sApp = enlist(1);
    std::vector<XID> sBranches;
    for (int i = 0; i < 5; i++) {
        sBranches.push_back(makeXid("scan", std::to_string(i)));
        prepareBranch(1, sApp, sBranches.back(), nullptr, true);
    }
    XID sOut[8];
    EXPECT_EQ(kRm.mRecover(sOut, 2, 1, TMSTARTRSCAN), 2);
    EXPECT_EQ(kRm.mRecover(sOut, 2, 1, TMNOFLAGS), 2);
    EXPECT_EQ(kRm.mRecover(sOut, 2, 1, TMNOFLAGS), 1);
    EXPECT_EQ(kRm.mRecover(sOut, 2, 1, TMNOFLAGS), XAER_INVAL);
    // The server is asked once per scan.
    EXPECT_EQ(mServer->opCount(60), 2u);  // the open and the one recover

    EXPECT_EQ(kRm.mRecover(sOut, 2, 1, TMSTARTRSCAN | TMENDRSCAN), 2);
    EXPECT_EQ(kRm.mRecover(sOut, 2, 1, TMNOFLAGS), XAER_INVAL);
    EXPECT_EQ(kRm.mRecover(sOut, 2, 1, TMENDRSCAN), XAER_INVAL);
    EXPECT_EQ(kRm.mRecover(sOut, 0, 1, TMSTARTRSCAN), 0);
    EXPECT_EQ(kRm.mRecover(sOut, 8, 1, TMNOFLAGS), 5);
    EXPECT_EQ(kRm.mRecover(sOut, 8, 1, TMNOFLAGS), XAER_INVAL);
    std::string sLog = logText();
    EXPECT_NE(sLog.find("ulxXaRecover     : XAER_INVAL : [ERR-00000] TMSTARTRSCAN not set\n"), std::string::npos);
    for (XID &sXid : sBranches) {
        EXPECT_EQ(kRm.mRollback(&sXid, 1, TMNOFLAGS), XA_OK);
    }
    EXPECT_EQ(close(1), XA_OK);
}

// Faults of the server's recover answer and of its branch outcomes.
class XaFaultTest : public XaServerTest {
protected:
    void configure(SqlServerConfig &aConfig) const override
    {
        // The second and later recovers (the open is the first XaOperation) misbehave.
        aConfig.mFaults = {
            {.mOp = 60, .mOccurrence = 2, .mFault = SqlFault::XaAnnounce, .mXaCode = 4},
            {.mOp = 60, .mOccurrence = 3, .mFault = SqlFault::XaAnnounce, .mXaCode = 0x7FFFFFFF},
            {.mOp = 60, .mOccurrence = 4, .mFault = SqlFault::XaBadXid, .mXaCode = -1},
            {.mOp = 60, .mOccurrence = 5, .mFault = SqlFault::XaBadXid, .mXaCode = 129},
            {.mOp = 60, .mOccurrence = 6, .mFault = SqlFault::XaCode, .mXaCode = XAER_RMFAIL},
            {.mOp = 60, .mOccurrence = 7, .mFault = SqlFault::XaCode, .mXaCode = -1},
            {.mOp = 60, .mOccurrence = 8, .mFault = SqlFault::XaCode, .mXaCode = XAER_ASYNC},
        };
    }
};

TEST_F(XaFaultTest, RecoverHandsOutOnlyWhatArrivedAndRefusesImpossibleAnswers)
{
    ASSERT_EQ(open(1), XA_OK);
    SQLHSTMT sApp = enlist(1);
    XID      sXid = makeXid("fault", "1");
    prepareBranch(1, sApp, sXid, nullptr, true);
    XID sOut[8];
    std::memset(sOut, 0xAB, sizeof(sOut));
    // A short list, a count no reply can carry, negative and oversized lengths fail the
    // scan; the server's refusal is passed on when a recover may answer it, never taken
    // for a list without branches.
    const struct {
        const char *mName;
        int         mExpected;
    } sCases[] = {
        {"four announced, one sent", XAER_RMERR},
        {"a count no reply can carry", XAER_RMERR},
        {"a negative length", XAER_RMERR},
        {"a length over 128", XAER_RMERR},
        {"refused with XAER_RMFAIL", XAER_RMFAIL},
        {"refused with -1, no XA code", XAER_RMERR},
        {"refused with XAER_ASYNC, which no request asked for", XAER_RMERR},
    };
    for (const auto &sCase : sCases) {
        SCOPED_TRACE(sCase.mName);
        EXPECT_EQ(kRm.mRecover(sOut, 8, 1, TMSTARTRSCAN), sCase.mExpected);
        EXPECT_EQ(kRm.mRecover(sOut, 8, 1, TMNOFLAGS), XAER_INVAL);  // no scan is left open
        EXPECT_EQ(sOut[0].formatID, (long)0xABABABABABABABABul);  // nothing handed out
    }
    EXPECT_EQ(kRm.mRecover(sOut, 8, 1, TMSTARTRSCAN), 1);
    EXPECT_EQ(xidName(sOut[0]), "fault/1");
    EXPECT_EQ(kRm.mRollback(&sXid, 1, TMNOFLAGS), XA_OK);
    EXPECT_EQ(close(1), XA_OK);
}

// A server's notice (a warning, or an error whose action says to ignore it) beside the
// reply to a start or a recover, before or after it: the call answers as ever and the
// prepared branch commits.
struct XaNoticeCase {
    const char *mName;
    uint8_t     mOp;          // XaOperation (open, recover) or XaTransaction (start, end, ...)
    uint32_t    mOccurrence;  // the start is the first XaTransaction, the recover the second XaOperation
    uint32_t    mCode;        // 01007 in the server-code map, or one to ignore
    SqlFault    mWhere;
};

void PrintTo(const XaNoticeCase &aCase, std::ostream *aOut) { *aOut << aCase.mName; }

class XaNoticeTest : public XaServerTest, public ::testing::WithParamInterface<XaNoticeCase> {
protected:
    void configure(SqlServerConfig &aConfig) const override
    {
        aConfig.mFaults = {{.mOp = GetParam().mOp,
                            .mOccurrence = GetParam().mOccurrence,
                            .mFault = GetParam().mWhere,
                            .mCode = GetParam().mCode,
                            .mMessage = "a notice from the server"}};
    }
};

TEST_P(XaNoticeTest, TheCallAnswersAsEverAndThePreparedBranchCommits)
{
    ASSERT_EQ(open(1), XA_OK);
    SQLHSTMT sApp = enlist(1);
    XID      sXid = makeXid("notice", "1");
    prepareBranch(1, sApp, sXid, "INSERT INTO t VALUES (1, 'one')");
    XID sFound[4];
    ASSERT_EQ(kRm.mRecover(sFound, 4, 1, TMSTARTRSCAN | TMENDRSCAN), 1);
    EXPECT_EQ(xidName(sFound[0]), "notice/1");
    EXPECT_GE(mServer->opCount(GetParam().mOp), GetParam().mOccurrence);  // the notice went
    EXPECT_EQ(seen(), 0);
    EXPECT_EQ(kRm.mCommit(&sFound[0], 1, TMNOFLAGS), XA_OK);
    EXPECT_EQ(seen(), 1);
    EXPECT_TRUE(mServer->xaBranches().empty());
    EXPECT_EQ(close(1), XA_OK);
}

constexpr uint32_t kXaWarning = 0x31206000, kXaIgnorable = 0x32FFE000;

INSTANTIATE_TEST_SUITE_P(
    StartAndRecover, XaNoticeTest,
    ::testing::Values(
        XaNoticeCase{"StartWarningBefore", CMP_OP_DB_XaTransaction, 1, kXaWarning, SqlFault::NoticeBefore},
        XaNoticeCase{"StartWarningAfter", CMP_OP_DB_XaTransaction, 1, kXaWarning, SqlFault::NoticeAfter},
        XaNoticeCase{"StartIgnorableBefore", CMP_OP_DB_XaTransaction, 1, kXaIgnorable, SqlFault::NoticeBefore},
        XaNoticeCase{"StartIgnorableAfter", CMP_OP_DB_XaTransaction, 1, kXaIgnorable, SqlFault::NoticeAfter},
        XaNoticeCase{"RecoverWarningBefore", CMP_OP_DB_XaOperation, 2, kXaWarning, SqlFault::NoticeBefore},
        XaNoticeCase{"RecoverWarningAfter", CMP_OP_DB_XaOperation, 2, kXaWarning, SqlFault::NoticeAfter},
        XaNoticeCase{"RecoverIgnorableBefore", CMP_OP_DB_XaOperation, 2, kXaIgnorable, SqlFault::NoticeBefore},
        XaNoticeCase{"RecoverIgnorableAfter", CMP_OP_DB_XaOperation, 2, kXaIgnorable, SqlFault::NoticeAfter}),
    [](const ::testing::TestParamInfo<XaNoticeCase> &aInfo) { return std::string(aInfo.param.mName); });

class XaHeuristicTest : public XaServerTest {
protected:
    void configure(SqlServerConfig &aConfig) const override
    {
        // The server completes the branch on its own before the commit (the fourth
        // XaTransaction: start, end, prepare, commit) arrives.
        aConfig.mFaults = {{.mOp = 63, .mOccurrence = 4, .mFault = SqlFault::XaHeuristic}};
    }
};

TEST_F(XaHeuristicTest, AHeuristicallyCompletedBranchIsReportedUntilForgotten)
{
    ASSERT_EQ(open(1), XA_OK);
    SQLHSTMT sApp = enlist(1);
    XID      sXid = makeXid("heur", "1");
    XID      sAgain = sXid;
    prepareBranch(1, sApp, sXid, "INSERT INTO t VALUES (1, 'one')");
    EXPECT_EQ(kRm.mCommit(&sXid, 1, TMNOFLAGS), XA_HEURCOM);
    EXPECT_EQ(seen(), 1);
    XID sOut[2];
    EXPECT_EQ(kRm.mRecover(sOut, 2, 1, TMSTARTRSCAN | TMENDRSCAN), 1);
    EXPECT_EQ(kRm.mHeuristicCompleted(&sAgain, 1, TMNOFLAGS), XA_OK);
    EXPECT_EQ(kRm.mForget(&sXid, 1, TMNOFLAGS), XAER_NOTA);
    EXPECT_EQ(kRm.mRecover(sOut, 2, 1, TMSTARTRSCAN | TMENDRSCAN), 0);
    EXPECT_EQ(close(1), XA_OK);
}

} // namespace

namespace {

std::vector<std::string> gEvents;

void onSesConn(int32_t aRmid, void *aEnv, void *aDbc)
{
    ulxXaConnection *sRecord = nullptr;
    bool sMatches = ulxFindConnection(aRmid, &sRecord) == -1 || (sRecord->mEnv == aEnv && sRecord->mDbc == aDbc);
    gEvents.push_back("conn " + std::to_string(aRmid) + (aDbc != nullptr && sMatches ? "" : " bad handles"));
}

void onSesDisConn(void) { gEvents.push_back("disconn"); }

// The walk runs under the list's mutex (the callback above may not look the RMID up
// then); at open the callback runs outside it.
void onWalk(int32_t aRmid, void *aEnv, void *aDbc)
{
    gEvents.push_back("walk " + std::to_string(aRmid) + (aEnv != nullptr && aDbc != nullptr ? "" : " null"));
}

TEST_F(XaTest, SessionCallbacksSeeOpenCloseFreeAndTheConnectionsOpenedBefore)
{
    gEvents.clear();
    for (int sRmid : {1, 2, 3}) {
        ASSERT_EQ(open(sRmid), XA_OK);
    }
    ulxSetCallbackSesConn(onWalk);
    ulxSetCallbackSesDisConn(onSesDisConn);
    EXPECT_EQ(ulnLoadOpenedXaConnections2QIRN(), 0);
    ulxSetCallbackSesConn(onSesConn);
    EXPECT_EQ(close(3), XA_OK);
    EXPECT_EQ(kRm.mFree(nullptr, 2, TMNOFLAGS), XA_OK);
    std::erase(mOpened, 2);
    ASSERT_EQ(open(4), XA_OK);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"walk 3", "walk 2", "walk 1", "disconn", "disconn", "conn 4"}));
    ulxSetCallbackSesConn(nullptr);
    ulxSetCallbackSesDisConn(nullptr);
    // The local release sent nothing: the server saw the opens and one close only.
    EXPECT_EQ(mServer->opCount(60), 5u);
}

class XaFailoverTest : public XaServerTest {
protected:
    size_t listeners() const override { return 2; }
};

// A lost session moves to the alternate server, where the XA connection is opened again
// with its RMID and the flags the manager gave at open.
TEST_F(XaFailoverTest, FailoverOpensTheRmidAgainWithItsFlags)
{
    const long  kFlags = TMNOFLAGS;  // the only flag an open takes
    std::string sOpen = openString(";SESSION_FAILOVER=1;ALTERNATE_SERVERS=(127.0.0.1:" +
                                   std::to_string(mServer->port(1)) + ")");
    ASSERT_EQ(open(6, sOpen, kFlags), XA_OK);
    SQLHSTMT sApp = enlist(6);
    ASSERT_TRUE(mServer->stopListener(0));
    EXPECT_EQ(SQLExecDirect(sApp, text("SELECT * FROM t"), SQL_NTS), SQL_ERROR);
    EXPECT_EQ(diagOf(SQL_HANDLE_STMT, sApp).rfind("HY000 Failover success", 0), 0u);
    rewatch(1);
    const std::string sOpened = "Open rmid=6 flags=0 count=0 -> 0";
    std::vector<std::string> sLog = mServer->xaLog();
    EXPECT_EQ(std::count(sLog.begin(), sLog.end(), sOpened), 2) << ::testing::PrintToString(sLog);
    ulxXaConnection *sRecord = nullptr;
    ASSERT_EQ(ulxFindConnection(6, &sRecord), 0);
    EXPECT_EQ(ulxConnGetStatus(sRecord), ULX_CONN_CONNECTED);

    // The new session takes branches.
    XID sXid = makeXid("after", "failover");
    ASSERT_EQ(kRm.mStart(&sXid, 6, TMNOFLAGS), XA_OK);
    run(sApp, "INSERT INTO t VALUES (1, 'one')");
    ASSERT_EQ(kRm.mEnd(&sXid, 6, TMSUCCESS), XA_OK);
    EXPECT_EQ(kRm.mCommit(&sXid, 6, TMONEPHASE), XA_OK);
    EXPECT_EQ(seen(), 1);
    EXPECT_EQ(close(6), XA_OK);
}

} // namespace

namespace {

class XaRefusedOpenTest : public XaServerTest {
protected:
    void configure(SqlServerConfig &aConfig) const override
    {
        aConfig.mFaults = {{.mOp = 60, .mOccurrence = 1, .mFault = SqlFault::XaCode, .mXaCode = XAER_INVAL}};
    }
};

// An open the server refuses keeps its record, disconnected but with its connection
// open, until a close; the local release answers XA_OK whatever its steps did.
TEST_F(XaRefusedOpenTest, ARefusedOpenStaysUntilClosedAndFreeAlwaysSucceeds)
{
    std::string sText = openString();
    EXPECT_EQ(kRm.mOpen(sText.data(), 1, TMNOFLAGS), XAER_INVAL);
    ulxXaConnection *sRecord = nullptr;
    ASSERT_EQ(ulxFindConnection(1, &sRecord), 0);
    EXPECT_EQ(ulxConnGetStatus(sRecord), ULX_CONN_DISCONNECTED);
    EXPECT_EQ(ulxConnGetDbc(sRecord)->mIsConnected, 1);
    XID sXid = makeXid("refused", "1");
    EXPECT_EQ(kRm.mStart(&sXid, 1, TMNOFLAGS), XAER_PROTO);
    EXPECT_EQ(kRm.mClose(nullptr, 1, TMNOFLAGS), XA_OK);
    EXPECT_EQ(ulxFindConnection(1, &sRecord), -1);

    ASSERT_EQ(open(2), XA_OK);
    ASSERT_EQ(ulxFindConnection(2, &sRecord), 0);
    // A connection already gone underneath: the release still answers XA_OK.
    ASSERT_EQ(SQLDisconnect(ulxConnGetDbc(sRecord)), SQL_SUCCESS);
    EXPECT_EQ(kRm.mFree(nullptr, 2, TMNOFLAGS), XA_OK);
    std::erase(mOpened, 2);
    EXPECT_EQ(ulxFindConnection(2, &sRecord), -1);
}

} // namespace

namespace {

// The server's branch rules as the XA standard has them, seen through the functions: a
// known XID cannot start again, a suspended branch resumes, an ended one is joined, a
// failed one rolls back at its prepare, an unknown one is not there.
TEST_F(XaTest, TheServerKeepsTheStandardsBranchRules)
{
    ASSERT_EQ(open(1), XA_OK);
    ASSERT_EQ(open(2), XA_OK);
    SQLHSTMT sApp = enlist(1);
    XID      sXid = makeXid("rules", "one");
    XID      sUnknown = makeXid("rules", "none");
    struct Step {
        const char          *mName;
        std::function<int()> mCall;
        int                  mExpected;
    };
    const Step sSteps[] = {
        {"start", [&] { return kRm.mStart(&sXid, 1, TMNOFLAGS); }, XA_OK},
        {"start of the same XID elsewhere", [&] { return kRm.mStart(&sXid, 2, TMNOFLAGS); }, XAER_DUPID},
        {"suspend", [&] { return kRm.mEnd(&sXid, 1, TMSUSPEND); }, XA_OK},
        {"resume", [&] { return kRm.mStart(&sXid, 1, TMRESUME); }, XA_OK},
        {"end", [&] { return kRm.mEnd(&sXid, 1, TMSUCCESS); }, XA_OK},
        {"join from another RMID", [&] { return kRm.mStart(&sXid, 2, TMJOIN); }, XA_OK},
        {"end there with TMFAIL", [&] { return kRm.mEnd(&sXid, 2, TMFAIL); }, XA_OK},
        {"prepare of a failed branch", [&] { return kRm.mPrepare(&sXid, 1, TMNOFLAGS); }, XA_RBROLLBACK},
        {"commit of an unknown XID", [&] { return kRm.mCommit(&sUnknown, 1, TMNOFLAGS); }, XAER_NOTA},
        {"resume of an unknown XID", [&] { return kRm.mStart(&sUnknown, 1, TMRESUME); }, XAER_NOTA},
        {"forget of a branch not completed heuristically",
         [&] {
             XID sOther = makeXid("rules", "two");
             EXPECT_EQ(kRm.mStart(&sOther, 1, TMNOFLAGS), XA_OK);
             EXPECT_EQ(kRm.mEnd(&sOther, 1, TMSUCCESS), XA_OK);
             int sRc = kRm.mForget(&sOther, 1, TMNOFLAGS);
             EXPECT_EQ(kRm.mRollback(&sOther, 1, TMNOFLAGS), XA_OK);
             return sRc;
         },
         XAER_PROTO},
    };
    for (const Step &sStep : sSteps) {
        SCOPED_TRACE(sStep.mName);
        EXPECT_EQ(sStep.mCall(), sStep.mExpected);
        if (std::string(sStep.mName) == "suspend") {
            run(sApp, "SELECT 1");  // between the branches the connection works outside them
        }
    }
    EXPECT_TRUE(mServer->xaBranches().empty()) << ::testing::PrintToString(mServer->xaBranches());
    EXPECT_EQ(close(1), XA_OK);
    EXPECT_EQ(close(2), XA_OK);
}

} // namespace

namespace {

// XIDs whose lengths do not fit their data, among them lengths whose sum wraps round to a
// small number: the functions that check the XID answer XAER_NOTA without a request, on
// an open RMID and on one whose open the server refused. A start leaves the check to the
// server, which answers the same.
TEST_F(XaRefusedOpenTest, XidLengthsThatDoNotFitAreUnknownWithoutARequest)
{
    std::string sText = openString();
    ASSERT_EQ(kRm.mOpen(sText.data(), 1, TMNOFLAGS), XAER_INVAL);
    mOpened.push_back(1);  // kept, disconnected: released at the end
    ASSERT_EQ(open(2), XA_OK);
    const struct {
        const char *mName;
        long        mGtrid;
        long        mBqual;
    } sCases[] = {
        {"129 bytes", 64, 65},
        {"a negative global id", -1, 1},
        {"a negative branch qualifier", 1, -1},
        {"129 and -1, which add up to 128", 129, -1},
        {"a global id of LONG_MAX and 2 more", LONG_MAX, 2},
        {"2 and a branch qualifier of LONG_MAX", 2, LONG_MAX},
        {"both LONG_MAX", LONG_MAX, LONG_MAX},
    };
    const struct {
        const char *mName;
        int (*mCall)(XID *, int, long);
    } sChecking[] = {{"commit", kRm.mCommit}, {"rollback", kRm.mRollback}, {"forget", kRm.mForget}};
    for (const auto &sCase : sCases) {
        SCOPED_TRACE(sCase.mName);
        XID sXid = makeXid("wrap", "1");
        sXid.gtrid_length = sCase.mGtrid;
        sXid.bqual_length = sCase.mBqual;
        for (int sRmid : {1, 2}) {
            for (const auto &sCall : sChecking) {
                SCOPED_TRACE(std::string(sCall.mName) + " on RMID " + std::to_string(sRmid));
                size_t sBefore = xaRequests();
                EXPECT_EQ(sCall.mCall(&sXid, sRmid, TMNOFLAGS), XAER_NOTA);
                EXPECT_EQ(xaRequests(), sBefore);
            }
        }
        size_t sBefore = xaRequests();
        EXPECT_EQ(kRm.mStart(&sXid, 2, TMNOFLAGS), XAER_NOTA);
        EXPECT_EQ(xaRequests(), sBefore + 1);
    }
    EXPECT_TRUE(mServer->xaBranches().empty()) << ::testing::PrintToString(mServer->xaBranches());
    // The server is still there to answer.
    XID sGood = makeXid("after", "wrap");
    EXPECT_EQ(kRm.mStart(&sGood, 2, TMNOFLAGS), XA_OK);
    EXPECT_EQ(kRm.mEnd(&sGood, 2, TMSUCCESS), XA_OK);
    EXPECT_EQ(kRm.mRollback(&sGood, 2, TMNOFLAGS), XA_OK);
    EXPECT_NE(logText().find("ulxXaCommit     : XAER_NOTA : [ERR-00000] the specified XID does not exist\n"),
              std::string::npos);
}

class XaLoginTest : public XaServerTest {
protected:
    void configure(SqlServerConfig &aConfig) const override { aConfig.mUsers = {{"sys", "manager"}}; }
};

std::string today()
{
    std::time_t sNow = std::time(nullptr);
    std::tm     sParts = {};
    (void)localtime_r(&sNow, &sParts);
    char sDate[16] = "";
    (void)std::strftime(sDate, sizeof(sDate), "%Y%m%d", &sParts);
    return sDate;
}

// An open the server refuses at login: the day's log file is named after the open
// string's XA_NAME, however long (or "NULL" without one), and its record gives the
// server's reason.
TEST_F(XaLoginTest, ARefusedLoginIsLoggedWithTheServersReasonInTheNamedFile)
{
    for (const std::string &sName : {std::string("TM1"), std::string(200, 'n'), std::string()}) {
        SCOPED_TRACE(sName);
        const std::filesystem::path sDir = mLogDir.path() / ("name" + std::to_string(sName.size()));
        ASSERT_TRUE(std::filesystem::create_directory(sDir));
        std::string sText = "SERVER=127.0.0.1;PORT_NO=" + std::to_string(mServer->port()) +
                            ";UID=sys;PWD=wrong" + (sName.empty() ? "" : ";XA_NAME=" + sName) +
                            ";XA_LOG_DIR=" + sDir.string();
        EXPECT_EQ(kRm.mOpen(sText.data(), 7, TMNOFLAGS), XAER_RMERR);
        std::vector<std::string> sFiles;
        for (const auto &sEntry : std::filesystem::directory_iterator(sDir)) {
            sFiles.push_back(sEntry.path().filename().string());
        }
        const std::string sExpected = "zephalon_xa_" + (sName.empty() ? "NULL" : sName) + today() + ".log";
        ASSERT_EQ(sFiles, std::vector<std::string>{sExpected});
        const std::string sLog = readFile(sDir / sExpected);
        EXPECT_NE(sLog.find("7:\nulxXaOpen     : XAER_RMERR : [ERR-"), std::string::npos) << sLog;
        EXPECT_NE(sLog.find("] Invalid username or password\n"), std::string::npos) << sLog;
        EXPECT_EQ(sLog.find("wrong"), std::string::npos) << sLog;
        ulxXaConnection *sRecord = nullptr;
        EXPECT_EQ(ulxFindConnection(7, &sRecord), -1);
    }
    EXPECT_EQ(open(7), XA_OK);
    EXPECT_EQ(close(7), XA_OK);
}

// Records in one log directory, each ending with its empty line.
size_t recordCount(const std::string &aLog)
{
    size_t sCount = 0;
    for (size_t sAt = aLog.find("\n\n"); sAt != std::string::npos; sAt = aLog.find("\n\n", sAt + 2)) {
        sCount++;
    }
    return sCount;
}

// However long its XA name, a connection writes its records: the name is cut in the
// file's name, which the file system limits to 255 bytes ("zephalon_xa_", the name and
// "YYYYMMDD.log"), and kept whole in the connection's log settings. A refused login and a
// failure on an open connection each leave their record in that one file.
TEST_F(XaLoginTest, LongXaNamesAreCutInTheFileNameOnly)
{
    for (size_t sLength : {50u, 231u, 232u, 255u}) {
        SCOPED_TRACE(sLength);
        const std::string           sName(sLength, (char)('a' + sLength % 26));
        const std::filesystem::path sDir = mLogDir.path() / ("name" + std::to_string(sLength));
        ASSERT_TRUE(std::filesystem::create_directory(sDir));
        const std::string sText = "SERVER=127.0.0.1;PORT_NO=" + std::to_string(mServer->port()) + ";UID=sys;PWD=" +
                                  "%s;XA_NAME=" + sName + ";XA_LOG_DIR=" + sDir.string();
        std::string sRefused = sText;
        sRefused.replace(sRefused.find("%s"), 2, "wrong");
        EXPECT_EQ(kRm.mOpen(sRefused.data(), 7, TMNOFLAGS), XAER_RMERR);
        std::string sAccepted = sText;
        sAccepted.replace(sAccepted.find("%s"), 2, "manager");
        ASSERT_EQ(open(7, sAccepted), XA_OK);
        ulxXaConnection *sRecord = nullptr;
        ASSERT_EQ(ulxFindConnection(7, &sRecord), 0);
        EXPECT_EQ(std::string(ulxMsgLogGetXaName(&sRecord->mMsgLog)), sName);
        XID sLong = makeXid(std::string(64, 'g'), std::string(64, 'b'));
        sLong.bqual_length = 65;
        EXPECT_EQ(kRm.mCommit(&sLong, 7, TMNOFLAGS), XAER_NOTA);
        EXPECT_EQ(close(7), XA_OK);

        std::vector<std::string> sFiles;
        for (const auto &sEntry : std::filesystem::directory_iterator(sDir)) {
            sFiles.push_back(sEntry.path().filename().string());
        }
        const std::string sExpected = "zephalon_xa_" + sName.substr(0, 231) + today() + ".log";
        ASSERT_EQ(sFiles, std::vector<std::string>{sExpected});
        const std::string sLog = readFile(sDir / sExpected);
        EXPECT_EQ(recordCount(sLog), 2u) << sLog;
        EXPECT_NE(sLog.find("7:\nulxXaOpen     : XAER_RMERR : [ERR-"), std::string::npos) << sLog;
        EXPECT_NE(sLog.find("7:\nulxXaCommit     : XAER_NOTA : [ERR-00000] the specified XID does not exist\n"),
                  std::string::npos)
            << sLog;
    }
}

class XaVictimTest : public XaServerTest {
protected:
    void configure(SqlServerConfig &aConfig) const override
    {
        // The second XaTransaction, the end, finds the branch chosen as a deadlock's victim.
        aConfig.mFaults = {{.mOp = 63, .mOccurrence = 2, .mFault = SqlFault::XaRollbackOnly}};
    }
};

// An end answered with a rollback code has ended the branch: the manager rolls it back
// and closes the RMID as after any other end.
TEST_F(XaVictimTest, AnEndAnsweredWithARollbackCodeLeavesTheBranchEnded)
{
    ASSERT_EQ(open(1), XA_OK);
    SQLHSTMT sApp = enlist(1);
    XID      sXid = makeXid("victim", "1");
    ASSERT_EQ(kRm.mStart(&sXid, 1, TMNOFLAGS), XA_OK);
    run(sApp, "INSERT INTO t VALUES (1, 'one')");
    EXPECT_EQ(kRm.mEnd(&sXid, 1, TMSUCCESS), XA_RBROLLBACK);
    ulxXaConnection *sRecord = nullptr;
    ASSERT_EQ(ulxFindConnection(1, &sRecord), 0);
    EXPECT_EQ(ulxConnGetStatus(sRecord), ULX_CONN_CONNECTED);
    EXPECT_EQ(kRm.mRollback(&sXid, 1, TMNOFLAGS), XA_OK);
    EXPECT_EQ(seen(), 0);
    EXPECT_EQ(close(1), XA_OK);
    EXPECT_TRUE(mServer->xaBranches().empty()) << ::testing::PrintToString(mServer->xaBranches());
}

// The XA connections reach the server through a proxy that rewrites the XA result the
// manager's next call gets.
class XaHostileTest : public XaServerTest {
protected:
    using Change = std::function<ReplyMessage(const ReplyMessage &)>;

    void SetUp() override
    {
        XaServerTest::SetUp();
        mProxy = std::make_unique<ReplyProxy>(mServer->port());
        ASSERT_TRUE(mProxy->ok());
    }
    void TearDown() override
    {
        for (int sRmid : mOpened) {
            (void)kRm.mFree(nullptr, sRmid, TMNOFLAGS);
        }
        mOpened.clear();
        mProxy.reset();
        XaServerTest::TearDown();
    }

    int openThroughProxy(int aRmid)
    {
        std::string sText = "SERVER=127.0.0.1;PORT_NO=" + std::to_string(mProxy->port()) +
                            ";UID=sys;PWD=manager;XA_NAME=TM1;XA_LOG_DIR=" + mLogDir.path().string();
        int sRc = kRm.mOpen(sText.data(), aRmid, TMNOFLAGS);
        mOpened.push_back(aRmid);  // a record the server refused stays too
        return sRc;
    }

    // The next reply message that opens with an XaResult gets aChange; *aDone tells
    // whether it came.
    void changeNextResult(Change aChange, std::shared_ptr<std::atomic<bool>> aDone)
    {
        mProxy->setRewrite([aChange, aDone](uint32_t, const ReplyMessage &aReply) {
            if (aChange && !*aDone && !aReply.empty() && !aReply.front().empty() &&
                aReply.front()[0] == CMP_OP_DB_XaResult) {
                *aDone = true;
                return std::vector<ReplyMessage>{aChange(aReply)};
            }
            return std::vector<ReplyMessage>{aReply};
        });
    }

    // The XaResult's code (behind its two operation bytes) becomes aCode.
    static Change code(int32_t aCode)
    {
        return [aCode](const ReplyMessage &aReply) {
            ReplyMessage sOut = aReply;
            for (int i = 0; i < 4; i++) {
                sOut.front()[2 + i] = (uint8_t)((uint32_t)aCode >> (24 - 8 * i));
            }
            return sOut;
        };
    }

    // The XaResult alone, with the count it announced or aCount: the XIDs are dropped.
    static Change resultAlone(std::optional<int32_t> aCount = std::nullopt)
    {
        return [aCount](const ReplyMessage &aReply) {
            ReplyMessage sOut = aCount ? code(*aCount)(aReply) : aReply;
            sOut = ReplyMessage{std::vector<uint8_t>(sOut.front().begin(), sOut.front().begin() + 6)};
            return sOut;
        };
    }

    // The XaResult answers aFirst, and a second XaResult answering aSecond ends the message.
    static Change twice(int32_t aFirst, int32_t aSecond)
    {
        return [aFirst, aSecond](const ReplyMessage &aReply) {
            ReplyMessage               sOut = code(aFirst)(aReply);
            const std::vector<uint8_t> sSecond = code(aSecond)(aReply).front();
            sOut.back().insert(sOut.back().end(), sSecond.begin(), sSecond.begin() + 6);
            return sOut;
        };
    }

    std::unique_ptr<ReplyProxy> mProxy;
};

// Codes the server may not send for a call reach the manager as XAER_RMERR; those the
// call may return pass as they came. A recover that announces more XIDs than it delivers
// fails, whether the message can hold the count or not.
TEST_F(XaHostileTest, CodesACallCannotReturnAndShortRecoversAreResourceManagerErrors)
{
    ASSERT_EQ(openThroughProxy(1), XA_OK);
    SQLHSTMT sApp = enlist(1);
    XID      sPrepared = makeXid("hostile", "prepared");
    prepareBranch(1, sApp, sPrepared, nullptr, true);
    XID  sXid = makeXid("hostile", "1");
    XID  sOther = makeXid("hostile", "2");
    XID  sFound[4];
    auto status = [] {
        ulxXaConnection *sRecord = nullptr;
        return ulxFindConnection(1, &sRecord) == 0 ? ulxConnGetStatus(sRecord) : -1;
    };
    struct Row {
        const char          *mName;
        Change               mChange;
        std::function<int()> mCall;
        int                  mExpected;
    };
    const Row sRows[] = {
        {"start answered XA_RDONLY", code(XA_RDONLY), [&] { return kRm.mStart(&sXid, 1, TMNOFLAGS); }, XAER_RMERR},
        {"start answered XA_RETRY", code(XA_RETRY), [&] { return kRm.mStart(&sOther, 1, TMNOFLAGS); }, XA_RETRY},
        {"end answered XA_HEURCOM", code(XA_HEURCOM), [&] { return kRm.mEnd(&sXid, 1, TMSUCCESS); }, XAER_RMERR},
        {"end answered XA_RBDEADLOCK", code(XA_RBDEADLOCK), [&] { return kRm.mEnd(&sXid, 1, TMSUCCESS); },
         XA_RBDEADLOCK},
        {"prepare answered XA_HEURMIX", code(XA_HEURMIX), [&] { return kRm.mPrepare(&sXid, 1, TMNOFLAGS); },
         XAER_RMERR},
        {"prepare answered 2147483647", code(INT32_MAX), [&] { return kRm.mPrepare(&sXid, 1, TMNOFLAGS); },
         XAER_RMERR},
        {"commit answered XA_RDONLY", code(XA_RDONLY), [&] { return kRm.mCommit(&sXid, 1, TMNOFLAGS); }, XAER_RMERR},
        {"commit answered XA_HEURHAZ", code(XA_HEURHAZ), [&] { return kRm.mCommit(&sXid, 1, TMNOFLAGS); },
         XA_HEURHAZ},
        {"rollback answered XA_RETRY", code(XA_RETRY), [&] { return kRm.mRollback(&sXid, 1, TMNOFLAGS); },
         XAER_RMERR},
        {"rollback answered XAER_DUPID", code(XAER_DUPID), [&] { return kRm.mRollback(&sXid, 1, TMNOFLAGS); },
         XAER_RMERR},
        {"forget answered XA_RBROLLBACK", code(XA_RBROLLBACK), [&] { return kRm.mForget(&sXid, 1, TMNOFLAGS); },
         XAER_RMERR},
        {"heuristic completion answered XA_RDONLY", code(XA_RDONLY),
         [&] { return kRm.mHeuristicCompleted(&sXid, 1, TMNOFLAGS); }, XAER_RMERR},
        {"recover answered -1", code(-1), [&] { return kRm.mRecover(sFound, 4, 1, TMSTARTRSCAN | TMENDRSCAN); },
         XAER_RMERR},
        {"recover answered XAER_ASYNC", code(XAER_ASYNC),
         [&] { return kRm.mRecover(sFound, 4, 1, TMSTARTRSCAN | TMENDRSCAN); }, XAER_RMERR},
        {"recover announcing its branch and sending none", resultAlone(),
         [&] { return kRm.mRecover(sFound, 4, 1, TMSTARTRSCAN | TMENDRSCAN); }, XAER_RMERR},
        {"recover announcing 0x6B000 XIDs in six bytes", resultAlone(0x6B000),
         [&] { return kRm.mRecover(sFound, 4, 1, TMSTARTRSCAN | TMENDRSCAN); }, XAER_RMERR},
        {"recover as the server sent it", nullptr,
         [&] { return kRm.mRecover(sFound, 4, 1, TMSTARTRSCAN | TMENDRSCAN); }, 1},
        {"close answered XA_RDONLY", code(XA_RDONLY), [&] { return kRm.mClose(nullptr, 1, TMNOFLAGS); }, XAER_RMERR},
        {"open answered 2147483647", code(INT32_MAX), [&] { return openThroughProxy(2); }, XAER_RMERR},
        {"open answered -2147483648", code(INT32_MIN), [&] { return openThroughProxy(3); }, XAER_RMERR},
        {"open answered XAER_RMFAIL", code(XAER_RMFAIL), [&] { return openThroughProxy(4); }, XAER_RMERR},
    };
    for (const Row &sRow : sRows) {
        SCOPED_TRACE(sRow.mName);
        auto sDone = std::make_shared<std::atomic<bool>>(false);
        changeNextResult(sRow.mChange, sDone);
        const int sStatusBefore = status();
        EXPECT_EQ(sRow.mCall(), sRow.mExpected);
        EXPECT_EQ(sDone->load(), sRow.mChange != nullptr);
        // Only an XA_OK or an end's rollback code moves the status.
        if (sRow.mExpected == XAER_RMERR && std::string(sRow.mName).rfind("close", 0) != 0) {
            EXPECT_EQ(status(), sStatusBefore);
        }
    }
    EXPECT_EQ(xidName(sFound[0]), "hostile/prepared");
    // The opens the server did not accept kept their records, with no branch allowed.
    EXPECT_EQ(kRm.mStart(&sOther, 2, TMNOFLAGS), XAER_PROTO);
    EXPECT_NE(logText().find("ulxXaOpen     : XAER_RMERR : [ERR-00000] the server answered 2147483647, which this "
                             "function cannot return\n"),
              std::string::npos)
        << logText();

    changeNextResult(nullptr, std::make_shared<std::atomic<bool>>(false));
    ASSERT_EQ(openThroughProxy(5), XA_OK);
    EXPECT_EQ(kRm.mRollback(&sPrepared, 5, TMNOFLAGS), XA_OK);
    EXPECT_TRUE(mServer->xaBranches().empty()) << ::testing::PrintToString(mServer->xaBranches());
}

} // namespace

namespace {

// A reply that answers one request twice, with the same code or another, is no answer the
// manager may act on: every function gets XAER_RMERR and changes nothing, whichever code
// came first. An open so answered leaves no record, and the RMID opens again afterwards.
TEST_F(XaHostileTest, ASecondResultInOneReplyIsAResourceManagerError)
{
    ASSERT_EQ(openThroughProxy(1), XA_OK);
    SQLHSTMT sApp = enlist(1);
    XID      sPrepared = makeXid("twice", "prepared");
    prepareBranch(1, sApp, sPrepared, nullptr, true);
    XID  sXid = makeXid("twice", "1");
    XID  sFound[4];
    auto status = [](int aRmid) {
        ulxXaConnection *sRecord = nullptr;
        return ulxFindConnection(aRmid, &sRecord) == 0 ? ulxConnGetStatus(sRecord) : -1;
    };
    struct Row {
        const char          *mName;
        Change               mChange;
        std::function<int()> mCall;
    };
    const Row sRows[] = {
        {"commit answered XA_OK then XAER_RMERR", twice(XA_OK, XAER_RMERR),
         [&] { return kRm.mCommit(&sXid, 1, TMNOFLAGS); }},
        {"commit answered XA_OK twice", twice(XA_OK, XA_OK), [&] { return kRm.mCommit(&sXid, 1, TMNOFLAGS); }},
        {"rollback answered XAER_NOTA then XA_OK", twice(XAER_NOTA, XA_OK),
         [&] { return kRm.mRollback(&sXid, 1, TMNOFLAGS); }},
        {"prepare answered XA_RDONLY then XA_OK", twice(XA_RDONLY, XA_OK),
         [&] { return kRm.mPrepare(&sXid, 1, TMNOFLAGS); }},
        {"end answered XA_OK twice", twice(XA_OK, XA_OK), [&] { return kRm.mEnd(&sXid, 1, TMSUCCESS); }},
        {"recover whose result comes again after its XID", twice(1, 1),
         [&] { return kRm.mRecover(sFound, 4, 1, TMSTARTRSCAN | TMENDRSCAN); }},
        {"close answered XA_OK twice", twice(XA_OK, XA_OK), [&] { return kRm.mClose(nullptr, 1, TMNOFLAGS); }},
        {"open answered XA_OK twice", twice(XA_OK, XA_OK), [&] { return openThroughProxy(2); }},
    };
    for (const Row &sRow : sRows) {
        SCOPED_TRACE(sRow.mName);
        auto sDone = std::make_shared<std::atomic<bool>>(false);
        changeNextResult(sRow.mChange, sDone);
        const int sStatusBefore = status(1);
        EXPECT_EQ(sRow.mCall(), XAER_RMERR);
        EXPECT_TRUE(sDone->load());
        if (std::string(sRow.mName).rfind("close", 0) != 0) {
            EXPECT_EQ(status(1), sStatusBefore);
        }
    }
    EXPECT_EQ(status(2), -1) << "the open answered twice left a record";
    EXPECT_NE(logText().find("ulxXaCommit     : XAER_RMERR : [ERR-"), std::string::npos) << logText();

    changeNextResult(nullptr, std::make_shared<std::atomic<bool>>(false));
    ASSERT_EQ(openThroughProxy(2), XA_OK);
    EXPECT_EQ(kRm.mRecover(sFound, 4, 2, TMSTARTRSCAN | TMENDRSCAN), 1);
    EXPECT_EQ(xidName(sFound[0]), "twice/prepared");
    EXPECT_EQ(kRm.mRollback(&sPrepared, 2, TMNOFLAGS), XA_OK);
    EXPECT_TRUE(mServer->xaBranches().empty()) << ::testing::PrintToString(mServer->xaBranches());
}

} // namespace

namespace {

class XaLobTest : public XaServerTest {
protected:
    void configure(SqlServerConfig &aConfig) const override
    {
        aConfig.mInitSql += "CREATE TABLE c1 (k INTEGER PRIMARY KEY, c INTEGER, l CLOB);";
    }

    // The CLOB of row aKey as the watcher reads it back; "NULL" for a null one.
    std::string storedClob(int aKey)
    {
        std::string sSql = "SELECT l FROM c1 WHERE k = " + std::to_string(aKey);
        EXPECT_EQ(SQLExecDirect(mWatch, text(sSql.c_str()), SQL_NTS), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mWatch);
        EXPECT_EQ(SQLFetch(mWatch), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mWatch);
        char   sValue[256] = {};
        SQLLEN sInd = 0;
        EXPECT_TRUE(SQL_SUCCEEDED(SQLGetData(mWatch, 1, SQL_C_CHAR, sValue, sizeof(sValue), &sInd)))
            << diagOf(SQL_HANDLE_STMT, mWatch);
        (void)SQLFreeStmt(mWatch, SQL_CLOSE);
        return sInd == SQL_NULL_DATA ? "NULL" : std::string(sValue);
    }
};

// A CLOB given in a branch, by value or at execution, is stored whole when the branch
// commits, in one phase or in two, and a second connection reads it back.
TEST_F(XaLobTest, AClobGivenInABranchIsStoredWholeAtItsCommit)
{
    ASSERT_EQ(open(1), XA_OK);
    SQLHSTMT sApp = enlist(1);
    struct Case {
        const char *mName;
        bool        mAtExecution;
        bool        mTwoPhase;
    };
    const Case kCases[] = {
        {"by value, one phase", false, false},
        {"by value, two phases", false, true},
        {"at execution, one phase", true, false},
        {"at execution, two phases", true, true},
    };
    int sKey = 0;
    for (const Case &sCase : kCases) {
        SCOPED_TRACE(sCase.mName);
        sKey++;
        const std::string sValue = std::string("row-") + std::to_string(sKey) + " of " + sCase.mName;
        XID               sXid = makeXid("lob", std::to_string(sKey));
        ASSERT_EQ(kRm.mStart(&sXid, 1, TMNOFLAGS), XA_OK);
        SQLINTEGER sK = sKey;
        SQLLEN     sLength = sCase.mAtExecution ? SQL_DATA_AT_EXEC : (SQLLEN)sValue.size();
        ASSERT_EQ(SQLPrepare(sApp, text("INSERT INTO c1 (k, c, l) VALUES (?, 0, ?)"), SQL_NTS), SQL_SUCCESS)
            << diagOf(SQL_HANDLE_STMT, sApp);
        ASSERT_EQ(SQLBindParameter(sApp, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &sK, 0, nullptr),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLBindParameter(sApp, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CLOB, 0, 0,
                                   const_cast<char *>(sValue.data()), (SQLLEN)sValue.size(), &sLength),
                  SQL_SUCCESS);
        if (sCase.mAtExecution) {
            ASSERT_EQ(SQLExecute(sApp), SQL_NEED_DATA) << diagOf(SQL_HANDLE_STMT, sApp);
            SQLPOINTER sAsked = nullptr;
            ASSERT_EQ(SQLParamData(sApp, &sAsked), SQL_NEED_DATA) << diagOf(SQL_HANDLE_STMT, sApp);
            ASSERT_EQ(SQLPutData(sApp, const_cast<char *>(sValue.data()), (SQLLEN)sValue.size()), SQL_SUCCESS)
                << diagOf(SQL_HANDLE_STMT, sApp);
            EXPECT_EQ(SQLParamData(sApp, &sAsked), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, sApp);
        } else {
            EXPECT_EQ(SQLExecute(sApp), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, sApp);
        }
        ASSERT_EQ(SQLFreeStmt(sApp, SQL_RESET_PARAMS), SQL_SUCCESS);
        ASSERT_EQ(kRm.mEnd(&sXid, 1, TMSUCCESS), XA_OK);
        if (sCase.mTwoPhase) {
            ASSERT_EQ(kRm.mPrepare(&sXid, 1, TMNOFLAGS), XA_OK);
        }
        ASSERT_EQ(kRm.mCommit(&sXid, 1, sCase.mTwoPhase ? TMNOFLAGS : TMONEPHASE), XA_OK);
        EXPECT_EQ(storedClob(sKey), sValue);
    }
    EXPECT_EQ(sqliteRows(mServer->databasePath(), "SELECT count(*) FROM c1 WHERE instr(l, 'zephsrv-lob') > 0"),
              std::vector<std::string>{"0"});
    EXPECT_TRUE(mServer->xaBranches().empty()) << ::testing::PrintToString(mServer->xaBranches());
    EXPECT_EQ(close(1), XA_OK);
}

// An execution of a CLOB at execution given up in a branch is undone alone; where another
// statement of the branch inserted behind it, SQLCancel says its rows stay and the branch
// commits them, and a free that can tell nothing makes the branch's prepare or one-phase
// commit roll it back (XA_RBROLLBACK): nothing of it is stored. In one phase and in two.
TEST_F(XaLobTest, AnExecutionGivenUpInABranchUndoesOnlyItselfOrTheBranchIsRolledBack)
{
    ASSERT_EQ(open(1), XA_OK);
    SQLHSTMT sA = enlist(1);
    SQLHDBC  sApp = mApps.back();
    enum class GiveUp { Cancel, CancelAfterOther, FreeAfterOther };
    const struct {
        const char *mName;
        GiveUp      mGiveUp;
    } kCases[] = {{"SQLCancel", GiveUp::Cancel},
                  {"SQLCancel after another statement's insert", GiveUp::CancelAfterOther},
                  {"SQLFreeHandle after another statement's insert", GiveUp::FreeAfterOther}};
    int sBranch = 0;
    for (const auto &sCase : kCases) {
        for (bool sTwoPhase : {false, true}) {
            SCOPED_TRACE(std::string(sCase.mName) + (sTwoPhase ? ", two phases" : ", one phase"));
            XID sXid = makeXid("giveup", std::to_string(++sBranch));
            ASSERT_EQ(kRm.mStart(&sXid, 1, TMNOFLAGS), XA_OK);
            SQLHSTMT sOther = nullptr;
            ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, sApp, &sOther), SQL_SUCCESS);
            run(sOther, "INSERT INTO c1 (k, c, l) VALUES (90, 0, 'kept')");
            SQLLEN sAtExec = SQL_DATA_AT_EXEC;
            char   sToken = 0;
            ASSERT_EQ(SQLBindParameter(sA, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CLOB, 0, 0, &sToken, 0, &sAtExec),
                      SQL_SUCCESS);
            ASSERT_EQ(SQLExecDirect(sA, text("INSERT INTO c1 (k, c, l) VALUES (91, 0, ?)"), SQL_NTS), SQL_NEED_DATA)
                << diagOf(SQL_HANDLE_STMT, sA);
            SQLPOINTER sAsked = nullptr;
            ASSERT_EQ(SQLParamData(sA, &sAsked), SQL_NEED_DATA) << diagOf(SQL_HANDLE_STMT, sA);
            ASSERT_EQ(SQLPutData(sA, const_cast<char *>("ro"), 2), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, sA);
            if (sCase.mGiveUp != GiveUp::Cancel) {
                run(sOther, "INSERT INTO c1 (k, c, l) VALUES (92, 0, 'other')");
            }
            switch (sCase.mGiveUp) {
            case GiveUp::Cancel: EXPECT_EQ(SQLCancel(sA), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, sA); break;
            case GiveUp::CancelAfterOther:
                EXPECT_EQ(SQLCancel(sA), SQL_SUCCESS_WITH_INFO);
                EXPECT_EQ(diagOf(SQL_HANDLE_STMT, sA),
                          "01000 The given-up execution leaves row 1 in the transaction: another statement of the "
                          "connection changed rows after them.");
                break;
            case GiveUp::FreeAfterOther:
                EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sA), SQL_SUCCESS);
                ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, sApp, &sA), SQL_SUCCESS);
                break;
            }
            EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sOther), SQL_SUCCESS);
            ASSERT_EQ(SQLFreeStmt(sA, SQL_RESET_PARAMS), SQL_SUCCESS);
            ASSERT_EQ(kRm.mEnd(&sXid, 1, TMSUCCESS), XA_OK);
            const bool sRolledBack = sCase.mGiveUp == GiveUp::FreeAfterOther;
            if (sTwoPhase) {
                ASSERT_EQ(kRm.mPrepare(&sXid, 1, TMNOFLAGS), sRolledBack ? XA_RBROLLBACK : XA_OK);
                if (!sRolledBack) {
                    ASSERT_EQ(kRm.mCommit(&sXid, 1, TMNOFLAGS), XA_OK);
                }
            } else {
                ASSERT_EQ(kRm.mCommit(&sXid, 1, TMONEPHASE), sRolledBack ? XA_RBROLLBACK : XA_OK);
            }
            std::vector<std::string> sStored;
            if (!sRolledBack) {
                sStored = sCase.mGiveUp == GiveUp::Cancel ? std::vector<std::string>{"90 kept"}
                                                          : std::vector<std::string>{"90 kept", "91 ro", "92 other"};
            }
            EXPECT_EQ(sqliteRows(mServer->databasePath(), "SELECT k || ' ' || l FROM c1 ORDER BY k"), sStored);
            EXPECT_TRUE(mServer->xaBranches().empty()) << ::testing::PrintToString(mServer->xaBranches());
            (void)sqliteRows(mServer->databasePath(), "DELETE FROM c1");
        }
    }
    EXPECT_EQ(close(1), XA_OK);
}

} // namespace
