// Connection handle: initial values, the environment read at initialisation, text and
// time-out setters, lists and the statement client ids.
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDesc.h"
#include "ul/uln/ulnEnv.h"
#include "ul/uln/ulnStart.h"
#include "ul/uln/ulnStmt.h"

#include "cm/cmt/cmt.h"
#include "support/zephsrv/zephsrv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Exercises a connection handle directly through its internal functions, mostly without a server,
// and checks the fields they leave behind. The fixture hands out connections and bare statement
// records, keeps both until the test ends, and wipes the environment variables before and after
// each test. A connection must be created and then initialised before it is used, because
// initialisation is what reads the environment. Only the receive-buffer test opens a real link.
// The others set session ids, connected flags and parent pointers by hand to put the handle in the
// state they need.
const char *const kVariables[] = {
    "ZEPHALON_NLS_USE",
    "ZEPHALON_NLS_NCHAR_LITERAL_REPLACE",
    "ZEPHALON_NLS_CHARACTERSET_VALIDATION",
    "ZEPHALON_SOCK_RCVBUF_BLOCK_RATIO",
};

// Owns what the tests build. mDbcs are destroyed explicitly in TearDown, while mStmts go with the
// fixture object afterwards, so a statement still listed on a connection outlives that
// connection's destruction.
class Dbc : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(ulnInitialize(), 0); }
    static void TearDownTestSuite() { ASSERT_EQ(ulnFinalize(), 0); }
    // Variables set in the shell that runs the tests would change the defaults being checked, so
    // they are removed before the first handle exists.
    void SetUp() override { clearEnvironment(); }
    void TearDown() override
    {
        for (ulnDbc *sDbc : mDbcs) {
            // The handle freeing releases the mutex around the destruction.
            vqpThrMutex *sLock = sDbc->mObj.mLock;
            // The lock pointer was copied out beforehand because the connection is not to be read
            // after this call. The mutex and its memory are then released here, since the test
            // calls the destroy directly and takes over the part the handle freeing would do.
            EXPECT_EQ(ulnDbcDestroy(sDbc), 0);
            (void)vqpThrMutexDestroy(sLock);
            (void)uluLockDestroy(sLock);
        }
        clearEnvironment();
    }
    // Covers just the names in kVariables, so a variable newly read at initialisation has to be
    // added there, or its setting leaks from one test into the next.
    static void clearEnvironment()
    {
        for (const char *sName : kVariables) {
            unsetenv(sName);
        }
    }
    // A created and initialised connection, destroyed at the end of the test.
    ulnDbc *make()
    {
        ulnDbc *sDbc = nullptr;
        EXPECT_EQ(ulnDbcCreate(&sDbc), 0);
        if (sDbc != nullptr) {
            // Recorded before initialisation, so a connection whose initialisation fails is still
            // destroyed in TearDown.
            mDbcs.push_back(sDbc);
            EXPECT_EQ(ulnDbcInitialize(sDbc), 0);
        }
        // May be null when the creation failed. The failure is recorded without stopping the test,
        // so a caller that wants to stop has to assert on the pointer itself.
        return sDbc;
    }
    // A bare statement record, as the allocation would hand it to the connection.
    ulnStmt *stmt()
    {
        // make_unique value-initialises the record, and holding it by pointer keeps its address
        // stable when the vector grows. That matters because connection lists link to the node
        // inside it.
        mStmts.push_back(std::make_unique<ulnStmt>());
        ulnStmt *sStmt = mStmts.back().get();
        // The node must carry its owning statement before any list operation, as the list is
        // walked through nodes and gets back to the statement from there.
        cmtListInitNode(&sStmt->mObj.mList, sStmt);
        return sStmt;
    }

    std::vector<ulnDbc *>                  mDbcs;
    std::vector<std::unique_ptr<ulnStmt>>  mStmts;
};

TEST_F(Dbc, StartsWithEveryInitialValue)
{
    ulnDbc *sDbc = make();
    ASSERT_NE(sDbc, nullptr);
    EXPECT_EQ(ULN_OBJ_GET_TYPE(sDbc), (uint32_t)ULN_OBJ_TYPE_DBC);
    EXPECT_EQ(ULN_OBJ_GET_STATE(sDbc), ULN_S_C2);
    EXPECT_EQ(sDbc->mLink, nullptr);
    EXPECT_EQ(sDbc->mIsConnected, 0);
    EXPECT_EQ(sDbc->mCmiLinkImpl, (uint32_t)CMI_LINK_IMPL_INVALID);
    EXPECT_STREQ(sDbc->mNlsUse, "US7ASCII");
    EXPECT_NE(sDbc->mClientLangModule, nullptr);
    EXPECT_EQ(sDbc->mNlsNcharLiteralReplace, 0u);
    EXPECT_EQ(sDbc->mNlsCharacterSetValidation, 1u);
    EXPECT_EQ(sDbc->mExplainPlan, 255);
    EXPECT_EQ(sDbc->mConnectionPooling, 255);
    EXPECT_EQ(sDbc->mDisconnectBehavior, 1);
    EXPECT_EQ(sDbc->mAutoCommit, 255);
    EXPECT_EQ(sDbc->mQueryTimeout, 60u);
    EXPECT_EQ(sDbc->mLoginTimeout, 60u);
    EXPECT_EQ(sDbc->mConnectionTimeout, 0u);
    // A time-out of 0 seconds is held as the largest 64-bit value in microseconds, so no limit
    // needs no special case when compared. Setting 0 later gives the same pair.
    EXPECT_EQ(sDbc->mConnectionTimeoutUsec, INT64_MAX);
    EXPECT_EQ(sDbc->mStackSize, -1);
    EXPECT_EQ(sDbc->mOptimizerMode, -1);
    EXPECT_EQ(sDbc->mUtransTimeout, -1);
    EXPECT_EQ(sDbc->mFetchTimeout, -1);
    EXPECT_EQ(sDbc->mIdleTimeout, -1);
    EXPECT_EQ(sDbc->mHeaderDisplayMode, -1);
    EXPECT_EQ(sDbc->mOdbcCursors, 2u);
    EXPECT_EQ(sDbc->mPacketSize, 8192u);
    EXPECT_EQ(sDbc->mAnsiApp, 1);
    EXPECT_EQ(sDbc->mLoadBalance, 0);
    EXPECT_EQ(sDbc->mConnectionRetryCount, 1u);
    EXPECT_EQ(sDbc->mConnectionRetryDelay, 1u);
    EXPECT_EQ(sDbc->mSessionFailover, 0);
    EXPECT_EQ(sDbc->mMaxStatementsPerSession, -1);
    EXPECT_EQ(sDbc->mTraceLog, 0u);
    EXPECT_EQ(sDbc->mDeferPrepares, 255);
    EXPECT_EQ(sDbc->mLobCacheThreshold, -1);
    EXPECT_EQ(sDbc->mOdbcCompatibility, 3u);
    EXPECT_EQ(sDbc->mForceUnlock, 0u);
    EXPECT_EQ(sDbc->mSslVerify, 255);
    EXPECT_EQ(sDbc->mGlobalTransactionLevel, 255);
    EXPECT_EQ(sDbc->mSockRcvBufBlockRatio, 0u);
    EXPECT_EQ(sDbc->mConnAttrOff.mLen, 0u);
    EXPECT_EQ(sDbc->mStmtCount, 0u);
    EXPECT_EQ(sDbc->mDescCount, 0u);
    // With no other connection involved, the switch gives back the handle it was given.
    EXPECT_EQ(ulnDbcSwitch(sDbc), sDbc);
    EXPECT_EQ(ulnIsXaConnection(sDbc), VQP_FALSE);
}

TEST_F(Dbc, ReadsTheEnvironmentOncePerHandle)
{
    // One variable set per row, with the values all four settings must then have. The columns for
    // the other variables hold their defaults, which shows that one variable does not disturb
    // another.
    struct Case {
        const char *mName;
        const char *mValue;  // null: unset
        bool        mCreates;
        std::string mNlsUse;
        uint32_t    mRatio, mLiteral, mValidation;
    };
    // Unusable numbers fall back to the default instead of being clamped or cut: 70000 is above
    // the accepted 65535 and "8x" has trailing text, so both give 0. For validation the default is
    // 1, so "no" gives 1 and only a proper "0" turns it off. A character set name is stored in its
    // canonical spelling, "utf8" as "UTF8", and an unknown one is the only value here that fails
    // the initialisation.
    const Case sCases[] = {
        {"ZEPHALON_NLS_USE", nullptr, true, "US7ASCII", 0, 0, 1},
        {"ZEPHALON_NLS_USE", "", true, "US7ASCII", 0, 0, 1},
        {"ZEPHALON_NLS_USE", "utf8", true, "UTF8", 0, 0, 1},
        {"ZEPHALON_NLS_USE", "NO_SUCH_SET", false, "", 0, 0, 1},
        {"ZEPHALON_SOCK_RCVBUF_BLOCK_RATIO", "70000", true, "US7ASCII", 0, 0, 1},
        {"ZEPHALON_SOCK_RCVBUF_BLOCK_RATIO", "-1", true, "US7ASCII", 0, 0, 1},
        {"ZEPHALON_SOCK_RCVBUF_BLOCK_RATIO", "8", true, "US7ASCII", 8, 0, 1},
        {"ZEPHALON_SOCK_RCVBUF_BLOCK_RATIO", "+65535", true, "US7ASCII", 65535, 0, 1},
        {"ZEPHALON_SOCK_RCVBUF_BLOCK_RATIO", "8x", true, "US7ASCII", 0, 0, 1},
        {"ZEPHALON_NLS_NCHAR_LITERAL_REPLACE", "1", true, "US7ASCII", 0, 1, 1},
        {"ZEPHALON_NLS_NCHAR_LITERAL_REPLACE", "yes", true, "US7ASCII", 0, 0, 1},
        {"ZEPHALON_NLS_CHARACTERSET_VALIDATION", "0", true, "US7ASCII", 0, 0, 0},
        {"ZEPHALON_NLS_CHARACTERSET_VALIDATION", "no", true, "US7ASCII", 0, 0, 1},
    };
    for (const Case &sCase : sCases) {
        // Needed on each round, or the variable of the previous row would still be set when the
        // next handle reads its environment.
        clearEnvironment();
        if (sCase.mValue != nullptr) {
            setenv(sCase.mName, sCase.mValue, 1);
        }
        std::string sLabel = std::string(sCase.mName) + "=" + (sCase.mValue ? sCase.mValue : "(unset)");
        ulnDbc *sDbc = nullptr;
        ASSERT_EQ(ulnDbcCreate(&sDbc), 0) << sLabel;
        // Done before the initialisation is tried, so the row that is expected to fail also leaves
        // its handle to TearDown.
        mDbcs.push_back(sDbc);
        if (!sCase.mCreates) {
            EXPECT_EQ(ulnDbcInitialize(sDbc), -1) << sLabel;
            continue;
        }
        ASSERT_EQ(ulnDbcInitialize(sDbc), 0) << sLabel;
        EXPECT_EQ(std::string(sDbc->mNlsUse), sCase.mNlsUse) << sLabel;
        EXPECT_EQ(sDbc->mSockRcvBufBlockRatio, sCase.mRatio) << sLabel;
        EXPECT_EQ(sDbc->mNlsNcharLiteralReplace, sCase.mLiteral) << sLabel;
        EXPECT_EQ(sDbc->mNlsCharacterSetValidation, sCase.mValidation) << sLabel;
    }
}

TEST_F(Dbc, TextAndTimeOutSetters)
{
    ulnDbc *sDbc = make();
    // The length 7 spans the embedded NUL, yet the copy ends at it. In the next call the length is
    // the shorter limit, so "abcdef" with 2 gives "ab".
    EXPECT_EQ(ulnDbcSetStringAttr(&sDbc->mAppInfo, "abc\0def", 7), 0);  // stops at a NUL
    EXPECT_STREQ(sDbc->mAppInfo, "abc");
    EXPECT_EQ(ulnDbcSetStringAttr(&sDbc->mAppInfo, "abcdef", 2), 0);
    EXPECT_STREQ(sDbc->mAppInfo, "ab");
    // A negative length is refused before the old text is touched, whereas length 0 is a valid
    // request that drops the text and leaves a null pointer.
    EXPECT_EQ(ulnDbcSetStringAttr(&sDbc->mAppInfo, "x", -1), -1);
    EXPECT_STREQ(sDbc->mAppInfo, "ab");
    EXPECT_EQ(ulnDbcSetStringAttr(&sDbc->mAppInfo, "x", 0), 0);
    EXPECT_EQ(sDbc->mAppInfo, nullptr);
    EXPECT_EQ(ulnDbcSetSslCa(sDbc, "/ca.pem", 7), 0);
    EXPECT_STREQ(ulnDbcGetSslCa(sDbc), "/ca.pem");
    // A non-zero size yields a buffer that already reads as an empty string; size 0 frees it and
    // nulls the pointer.
    EXPECT_EQ(ulnDbcAttrMem(&sDbc->mTimeZone, 4), 0);
    EXPECT_STREQ(sDbc->mTimeZone, "");
    EXPECT_EQ(ulnDbcAttrMem(&sDbc->mTimeZone, 0), 0);
    EXPECT_EQ(sDbc->mTimeZone, nullptr);

    // 4294967295 seconds times 1000000 is 4294967295000000, far beyond 32 bits, so a product taken
    // before widening would wrap.
    ulnDbcSetConnectionTimeout(sDbc, 4294967295u);  // computed in 64 bits
    EXPECT_EQ(sDbc->mConnectionTimeoutUsec, INT64_C(4294967295000000));
    ulnDbcSetConnectionTimeout(sDbc, 3);
    EXPECT_EQ(sDbc->mConnectionTimeoutUsec, 3000000);
    ulnDbcSetConnectionTimeout(sDbc, 0);
    EXPECT_EQ(sDbc->mConnectionTimeoutUsec, INT64_MAX);
}

TEST_F(Dbc, LinkKindSettersAndFreeingWithoutLink)
{
    ulnDbc *sDbc = make();
    EXPECT_EQ(ulnDbcSetCmiLinkImpl(sDbc, 1), 0);
    EXPECT_EQ(ulnDbcGetCmiLinkImpl(sDbc), 1u);
    // An unknown kind fails and leaves the earlier choice of 1 in place.
    EXPECT_EQ(ulnDbcSetCmiLinkImpl(sDbc, 99), -1);
    EXPECT_EQ(ulnDbcGetCmiLinkImpl(sDbc), 1u);
    ulnDbcInitCmiLinkImpl(sDbc);
    EXPECT_EQ(ulnDbcGetCmiLinkImpl(sDbc), (uint32_t)CMI_LINK_IMPL_INVALID);
    // Freeing when no link was allocated counts as success, so clean-up paths can call it
    // unconditionally.
    EXPECT_EQ(ulnDbcFreeLink(sDbc), 0);
    ASSERT_EQ(ulnDbcSetCmiLinkImpl(sDbc, 1), 0);
    ASSERT_EQ(ulnDbcAllocNewLink(sDbc), 0);
    EXPECT_NE(sDbc->mLink, nullptr);
    ASSERT_EQ(ulnDbcAllocNewLink(sDbc), 0);  // a second one replaces the first
    EXPECT_EQ(ulnDbcFreeLink(sDbc), 0);
    EXPECT_EQ(sDbc->mLink, nullptr);
}

// An IPCDA link takes the message-queue time-out of the client properties.
TEST_F(Dbc, IpcdaLinkTakesTheMessageQueueTimeOut)
{
    ulnDbc *sDbc = make();
    auto    sEnv = std::make_unique<ulnEnv>();
    sEnv->mProperties.mIPCDAMessageQTimeout = 7;
    sDbc->mParentEnv = sEnv.get();
    ASSERT_EQ(ulnDbcSetCmiLinkImpl(sDbc, CMN_LINK_IMPL_IPCDA), 0);
    ASSERT_EQ(ulnDbcAllocNewLink(sDbc), 0);
    EXPECT_EQ(static_cast<cmnLinkPeerIPCDA *>(static_cast<cmnLink *>(sDbc->mLink))->mMessageQTimeout, 7u);
    EXPECT_EQ(ulnDbcFreeLink(sDbc), 0);
    // sEnv is local and dies when the test body ends, before TearDown destroys the connection, so
    // the parent pointer must not be left pointing at it.
    sDbc->mParentEnv = nullptr;
}

// Connected, the ratio reaches the link's receive buffer at once.
TEST_F(Dbc, ReceiveBufferRatioReachesAConnectedLink)
{
    zeph::test::SrvConfig sConfig;
    sConfig.mScript.push_back(zeph::test::SrvStep::acceptHandshake());
    zeph::test::ZephServer sServer(sConfig);
    ASSERT_TRUE(sServer.start()) << sServer.error();
    ulnDbc *sDbc = make();
    ASSERT_EQ(ulnDbcSetCmiLinkImpl(sDbc, CMN_LINK_IMPL_TCP), 0);
    ASSERT_EQ(ulnDbcAllocNewLink(sDbc), 0);
    cmiConnectArg sArg = sServer.connectArg();
    ASSERT_EQ(cmiConnect(&sDbc->mPtContext.mCmiPtContext, &sArg, 5000000, 0), 0);
    // The test connects through the communication layer, below the handle, so the flag is raised
    // by hand. The ratio setter needs it to pass the value on to the link instead of only storing
    // it.
    sDbc->mIsConnected = 1;

    int32_t sBefore = 0;
    ASSERT_EQ(cmiGetLinkRcvBufSize(sDbc->mLink, &sBefore), 0);
    ulnFnContext sContext = {};
    sContext.mHandle.mDbc = sDbc;
    ASSERT_EQ(ulnDbcSetAttrSockRcvBufBlockRatio(&sContext, 8), 0);
    EXPECT_EQ(sDbc->mSockRcvBufBlockRatio, 8u);
    int32_t sAfter = 0;
    ASSERT_EQ(cmiGetLinkRcvBufSize(sDbc->mLink, &sAfter), 0);
    // 8 blocks of 32 KB asked; the kernel doubles what it grants and caps it at its limit.
    EXPECT_GT(sAfter, sBefore);

    // Lowered again before the shutdown, so the handle goes to TearDown as an unconnected one
    // without a link.
    sDbc->mIsConnected = 0;
    (void)cmiShutdownLink(sDbc->mLink, 2);
    EXPECT_EQ(ulnDbcFreeLink(sDbc), 0);
}

TEST_F(Dbc, ClientIdsFollowTheSession)
{
    ulnDbc *sDbc = make();
    ulnStmt *sBefore = stmt();
    ASSERT_EQ(ulnDbcAddStmt(sDbc, sBefore), 0);
    EXPECT_EQ(sBefore->mStmtCID, 0u);
    EXPECT_EQ(sBefore->mParentDbc, sDbc);
    // Starts at 1 so that the 0 checked below proves the call wrote it. Without a session there is
    // no number to give, and 0 is still a success.
    uint32_t sCID = 1;
    EXPECT_EQ(ulnDbcGetNextStmtCID(sDbc, &sCID), 0);
    EXPECT_EQ(sCID, 0u);
    ASSERT_EQ(ulnDbcRemoveStmt(sDbc, sBefore), 0);

    // The session id fills the upper 16 bits of a client id and the sequence number the lower 16,
    // so session 5 starts at 5 << 16 = 0x50000.
    sDbc->mSessionID = 5;
    ulnDbcInitUsingCIDSeq(sDbc);
    ulnStmt *s0 = stmt();
    ulnStmt *s1 = stmt();
    ulnStmt *s2 = stmt();
    ASSERT_EQ(ulnDbcAddStmt(sDbc, s0), 0);
    ASSERT_EQ(ulnDbcAddStmt(sDbc, s1), 0);
    ASSERT_EQ(ulnDbcAddStmt(sDbc, s2), 0);
    EXPECT_EQ(s0->mStmtCID, 0x50000u);
    EXPECT_EQ(s1->mStmtCID, 0x50001u);
    EXPECT_EQ(s2->mStmtCID, 0x50002u);
    EXPECT_EQ(ulnDbcGetStmtCount(sDbc), 3u);
    EXPECT_EQ(ulnDbcGetNextStmtCID(sDbc, &sCID), 0);  // looks, marks nothing
    EXPECT_EQ(sCID, 0x50003u);
    EXPECT_EQ(ulnDbcCheckUsingCIDSeq(sDbc, 3), VQP_FALSE);

    // A removed statement's number comes back only once the search wraps to it.
    ASSERT_EQ(ulnDbcRemoveStmt(sDbc, s1), 0);
    EXPECT_EQ(ulnDbcCheckUsingCIDSeq(sDbc, 1), VQP_FALSE);
    ulnStmt *s3 = stmt();
    ASSERT_EQ(ulnDbcAddStmt(sDbc, s3), 0);
    EXPECT_EQ(s3->mStmtCID, 0x50003u);
    // Moves the search to the last 16-bit number to force the wrap. s4 takes 65535 (0xFFFF); s5
    // then goes round to 0, which s0 holds, and settles on 1, left free by s1.
    sDbc->mNextCIDSeq = 65535;
    ulnStmt *s4 = stmt();
    ulnStmt *s5 = stmt();
    ASSERT_EQ(ulnDbcAddStmt(sDbc, s4), 0);
    ASSERT_EQ(ulnDbcAddStmt(sDbc, s5), 0);
    EXPECT_EQ(s4->mStmtCID, 0x5FFFFu);
    EXPECT_EQ(s5->mStmtCID, 0x50001u);  // 0 is taken, 1 was freed

    // Close-all renumbers every statement from a clear map, in list order.
    s0->mIsPrepared = 1;
    s0->mStatementID = 77;
    sDbc->mIsConnected = 1;
    sDbc->mNextCIDSeq = 10;
    // Numbering continues from mNextCIDSeq, here 10, so the five statements get 0x5000A to
    // 0x5000E. Number 0, held by s0 until now, is free afterwards.
    ASSERT_EQ(ulnDbcCloseAllStatement(sDbc), 0);
    EXPECT_EQ(s0->mStmtCID, 0x5000Au);
    EXPECT_EQ(s2->mStmtCID, 0x5000Bu);
    EXPECT_EQ(s3->mStmtCID, 0x5000Cu);
    EXPECT_EQ(s4->mStmtCID, 0x5000Du);
    EXPECT_EQ(s5->mStmtCID, 0x5000Eu);
    EXPECT_EQ(s0->mIsPrepared, 0);
    EXPECT_EQ(s0->mStatementID, 0u);
    EXPECT_EQ(sDbc->mIsConnected, 1);
    EXPECT_EQ(ulnDbcCheckUsingCIDSeq(sDbc, 0), VQP_FALSE);

    for (ulnStmt *s : {s0, s2, s3, s4, s5}) {
        ASSERT_EQ(ulnDbcRemoveStmt(sDbc, s), 0);
    }
    EXPECT_EQ(ulnDbcRemoveStmt(sDbc, s0), -1);  // empty list
}

TEST_F(Dbc, AFullSequenceMapFailsInsteadOfSpinning)
{
    ulnDbc *sDbc = make();
    sDbc->mSessionID = 9;
    // Sets every bit of the map, marking all sequence numbers as in use, so the search has to
    // notice that it has come full circle.
    std::memset(sDbc->mUsingCIDSeq, 0xFF, sizeof(sDbc->mUsingCIDSeq));
    sDbc->mNextCIDSeq = 1234;
    ulnStmt *sStmt = stmt();
    // The number is sought before the statement counts as added: the failure leaves the count at
    // 0, and the look below leaves its output at 7.
    EXPECT_EQ(ulnDbcAddStmt(sDbc, sStmt), -1);
    EXPECT_EQ(ulnDbcGetStmtCount(sDbc), 0u);
    uint32_t sCID = 7;
    EXPECT_EQ(ulnDbcGetNextStmtCID(sDbc, &sCID), -1);
    EXPECT_EQ(sCID, 7u);

    ulnDbcClearUsingCIDSeq(sDbc, 42);  // one free number is found wherever the search starts
    ASSERT_EQ(ulnDbcAddStmt(sDbc, sStmt), 0);
    // The search began at 1234, passed the top and came round to 42, giving 0x9002A for session 9.
    EXPECT_EQ(sStmt->mStmtCID, (9u << 16) | 42u);
    EXPECT_EQ(ulnDbcRemoveStmt(sDbc, sStmt), 0);
}

// The connection's count of busy statements (above S7) follows the states of the
// statements in its list: a statement counts from its addition, a move across S7/S8 in
// either direction changes the count and a move on either side of it does not, and a
// statement removed while busy takes its share with it. A statement in no list (a bare
// record, or one removed) never counts. The look answers from the count, and where
// assertions are on it also walks the list and checks that both agree.
TEST_F(Dbc, TheBusyCountFollowsTheListedStatements)
{
    ulnDbc  *sDbc = make();
    ulnStmt *sFirst = stmt();
    ulnStmt *sSecond = stmt();
    ulnStmt *sBare = stmt();
    struct Step {
        const char           *mWhat;
        std::function<void()> mDo;
        uint32_t              mBusy;  // the count after the step
    };
    // The steps build on each other, so their order matters: each row starts from the states and
    // list the previous one left. The second statement turns busy while unlisted, which changes
    // nothing, and its addition then lifts the count from 1 to 2.
    const Step kSteps[] = {
        {"first added in S1", [&] { ASSERT_EQ(ulnDbcAddStmt(sDbc, sFirst), 0); }, 0},
        {"first S1 to S4", [&] { ULN_OBJ_SET_STATE(sFirst, ULN_S_S4); }, 0},
        {"first S4 to S8", [&] { ULN_OBJ_SET_STATE(sFirst, ULN_S_S8); }, 1},
        {"first S8 to S9", [&] { ULN_OBJ_SET_STATE(sFirst, ULN_S_S9); }, 1},
        {"first S9 to S12", [&] { ULN_OBJ_SET_STATE(sFirst, ULN_S_S12); }, 1},
        {"second in S10 before it is added", [&] { ULN_OBJ_SET_STATE(sSecond, ULN_S_S10); }, 1},
        {"second added in S10", [&] { ASSERT_EQ(ulnDbcAddStmt(sDbc, sSecond), 0); }, 2},
        {"a bare statement to S8", [&] { ULN_OBJ_SET_STATE(sBare, ULN_S_S8); }, 2},
        {"first S12 to S3", [&] { ULN_OBJ_SET_STATE(sFirst, ULN_S_S3); }, 1},
        {"first S3 to S7", [&] { ULN_OBJ_SET_STATE(sFirst, ULN_S_S7); }, 1},
        {"second removed in S10", [&] { ASSERT_EQ(ulnDbcRemoveStmt(sDbc, sSecond), 0); }, 0},
        {"the removed second S10 to S1", [&] { ULN_OBJ_SET_STATE(sSecond, ULN_S_S1); }, 0},
        {"the removed second S1 to S8", [&] { ULN_OBJ_SET_STATE(sSecond, ULN_S_S8); }, 0},
        {"first S7 to S11", [&] { ULN_OBJ_SET_STATE(sFirst, ULN_S_S11); }, 1},
        {"first removed in S11", [&] { ASSERT_EQ(ulnDbcRemoveStmt(sDbc, sFirst), 0); }, 0},
    };
    for (const Step &sStep : kSteps) {
        // An ASSERT inside a lambda only returns from that lambda, so this wrapper is what stops
        // the test when a step fails.
        ASSERT_NO_FATAL_FAILURE(sStep.mDo()) << sStep.mWhat;
        EXPECT_EQ(sDbc->mBusyStmtCount.load(), sStep.mBusy) << sStep.mWhat;
        EXPECT_EQ(ulnDbcHasBusyStmt(sDbc), sStep.mBusy != 0 ? VQP_TRUE : VQP_FALSE) << sStep.mWhat;
    }
    // A statement reaches the count through this pointer. Removal clears it, so later state
    // changes cannot touch a connection the statement has left.
    EXPECT_EQ(sFirst->mObj.mBusyTally, nullptr);
    EXPECT_EQ(sBare->mObj.mBusyTally, nullptr);
}

TEST_F(Dbc, ExplicitDescriptorsJoinAndLeaveTheList)
{
    ulnDbc *sDbc = make();
    ulnDesc sDesc1 = {};
    ulnDesc sDesc2 = {};
    cmtListInitNode(&sDesc1.mObj.mList, &sDesc1);
    cmtListInitNode(&sDesc2.mObj.mList, &sDesc2);
    // Removing from an empty list is an error, not a silent success, and the same descriptor can
    // still be added afterwards.
    EXPECT_EQ(ulnDbcRemoveDesc(sDbc, &sDesc1), -1);
    ASSERT_EQ(ulnDbcAddDesc(sDbc, &sDesc1), 0);
    ASSERT_EQ(ulnDbcAddDesc(sDbc, &sDesc2), 0);
    EXPECT_EQ(sDesc1.mParentObject, &sDbc->mObj);
    EXPECT_EQ(ulnDbcGetDescCount(sDbc), 2u);
    ASSERT_EQ(ulnDbcRemoveDesc(sDbc, &sDesc1), 0);
    // With the first descriptor gone, the list head links straight to the second one.
    EXPECT_EQ(sDbc->mDescList.mNext, &sDesc2.mObj.mList);
    ASSERT_EQ(ulnDbcRemoveDesc(sDbc, &sDesc2), 0);
    EXPECT_EQ(ulnDbcGetDescCount(sDbc), 0u);
}

TEST_F(Dbc, ReceiveBufferRatioFindsTheConnectionOfTheCall)
{
    ulnDbc *sDbc = make();
    ulnStmt *sStmt = stmt();
    sStmt->mObj.mType = ULN_OBJ_TYPE_STMT;
    sStmt->mParentDbc = sDbc;
    ulnDesc sDesc = {};
    sDesc.mObj.mType = ULN_OBJ_TYPE_DESC;
    // Builds the chain the setter has to climb by hand: descriptor to statement through
    // mParentObject, then statement to connection through mParentDbc. The types must be set, since
    // they tell which kind of handle the call was given.
    sDesc.mParentObject = &sStmt->mObj;

    // Not connected: the value is only stored, whichever handle the call runs on.
    ulnFnContext sContext = {};
    sContext.mHandle.mDesc = &sDesc;
    EXPECT_EQ(ulnDbcSetAttrSockRcvBufBlockRatio(&sContext, 8), 0);
    EXPECT_EQ(sDbc->mSockRcvBufBlockRatio, 8u);
    sContext.mHandle.mStmt = sStmt;
    EXPECT_EQ(ulnDbcSetAttrSockRcvBufBlockRatio(&sContext, 3), 0);
    EXPECT_EQ(sDbc->mSockRcvBufBlockRatio, 3u);

    // An environment is no handle to ask: SQL_INVALID_HANDLE.
    ulnObject sOther = {};
    sOther.mType = ULN_OBJ_TYPE_ENV;
    sContext.mHandle.mObj = &sOther;
    // Preset to success so that the SQL_INVALID_HANDLE checked below must come from the call. Both
    // setters refuse the value 5, and the connection keeps the 3 stored before.
    sContext.mSqlReturn = SQL_SUCCESS;
    EXPECT_EQ(ulnDbcSetAttrSockRcvBufBlockRatio(&sContext, 5), -1);
    EXPECT_EQ(sContext.mSqlReturn, SQL_INVALID_HANDLE);
    EXPECT_EQ(ulnDbcSetSockRcvBufBlockRatio(&sContext, 5), -1);
    EXPECT_EQ(sDbc->mSockRcvBufBlockRatio, 3u);
}

}  // namespace
