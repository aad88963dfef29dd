// An initialised pool against the SQL test server: opening MinPool connections and
// validating them, handing connections out and taking them back, the server idle
// timeout given to surplus connections, retirement, finalisation and the clean-up of a
// failed initialisation.
#include "ul/ulnw/ulnw_test_pool.h"

#include <algorithm>
#include <functional>
#include <thread>
#include <vector>

#include "support/zeph_password_table.h"
#include "ul/ulc/ulc_test_api.h"

using namespace zeph::test;

namespace {

// Lets a test set the pool's own counters against what the server really holds. The tests use it
// together with the fixture's ready-made `mPool`, which starts out allocated but not initialised.
class PoolOperation : public PoolServerTest {
protected:
    // The server idle timeout of every open session, as the server holds it.
    std::vector<std::string> idleTimeouts() const
    {
        // Gives one entry per open session, in the order the server lists them. Nothing ties an
        // entry to a connection handle, so a caller that expects mixed values has to sort them
        // first.
        std::vector<std::string> sOut;
        for (const SqlSessionInfo &sSession : mServer->sessions()) {
            sOut.push_back(sSession.mProperties.at(12));
        }
        return sOut;
    }
};

// Runs one table of settings through initialisation. Each refused case must end with no slot, no
// connection and no server session, including those where connections were opened before the
// refusal.
TEST_F(PoolOperation, InitializeOpensMinPoolOrLeavesNothingOpen)
{
    struct Case {
        const char *mWhat;
        int32_t     mMin, mMax;
        const char *mQuery;   // null: the default validation
        int64_t     mResult;  // 0: the default result
        const char *mPassword;
        SQLRETURN   mRc;
        // Also the number of server sessions expected. On success it equals MinPool; in a refused
        // case its 0 demands that connections already opened are closed again.
        int32_t     mConnected;
    };
    // The validation cases vary the query and the expected result separately. Asking for 3 while
    // keeping the default query is refused, while `SELECT 7 FROM DUAL` passes because 7 is set as
    // the expected result along with it.
    const Case kCases[] = {
        {"MinPool 2 of 5", 2, 5, nullptr, 0, "manager", SQL_SUCCESS, 2},
        {"MinPool 0 opens nothing", 0, 3, nullptr, 0, "manager", SQL_SUCCESS, 0},
        {"MinPool above MaxPool", 3, 2, nullptr, 0, "manager", SQL_ERROR, 0},
        {"MaxPool 0", 0, 0, nullptr, 0, "manager", SQL_ERROR, 0},
        {"MaxPool -1", 0, -1, nullptr, 0, "manager", SQL_ERROR, 0},
        {"both negative", -5, -1, nullptr, 0, "manager", SQL_ERROR, 0},
        {"expected result 3", 2, 3, nullptr, 3, "manager", SQL_ERROR, 0},
        {"query without a row", 1, 2, "SELECT a FROM empty", 0, "manager", SQL_ERROR, 0},
        {"query of another result", 1, 1, "SELECT 7 FROM DUAL", 7, "manager", SQL_SUCCESS, 1},
        {"wrong password", 1, 2, nullptr, 0, "wrong", SQL_ERROR, 0},
        {"wrong password holding a pair", 1, 2, nullptr, 0, "a;b\"c", SQL_ERROR, 0},
    };
    for (const Case &sCase : kCases) {
        SCOPED_TRACE(sCase.mWhat);
        SQLHDBCP sPool = nullptr;
        // A new pool for each case, so that a query text or an expected result set by an earlier
        // case does not carry over to the next.
        ASSERT_EQ(SQLCPoolAllocHandle(&sPool), SQL_SUCCESS);
        ASSERT_EQ(setText(sPool, ZEPHALON_CPOOL_DSN, "127.0.0.1"), SQL_SUCCESS);
        ASSERT_EQ(setText(sPool, ZEPHALON_CPOOL_UID, "sys"), SQL_SUCCESS);
        ASSERT_EQ(setText(sPool, ZEPHALON_CPOOL_PWD, sCase.mPassword), SQL_SUCCESS);
        ASSERT_EQ(SQLCPoolSetAttr(sPool, ZEPHALON_CPOOL_MIN_POOL, intValue(sCase.mMin), 0), SQL_SUCCESS);
        ASSERT_EQ(SQLCPoolSetAttr(sPool, ZEPHALON_CPOOL_MAX_POOL, intValue(sCase.mMax), 0), SQL_SUCCESS);
        if (sCase.mQuery != nullptr) {
            ASSERT_EQ(setText(sPool, ZEPHALON_CPOOL_VALIDATE_QUERY_TEXT, sCase.mQuery), SQL_SUCCESS);
        }
        if (sCase.mResult != 0) {
            ASSERT_EQ(SQLCPoolSetAttr(sPool, ZEPHALON_CPOOL_VALIDATE_QUERY_RESULT, intValue(sCase.mResult), 0),
                      SQL_SUCCESS);
        }
        EXPECT_EQ(SQLCPoolInitialize(sPool), sCase.mRc);
        // The total counts slots, not open connections: MinPool 2 of 5 reads 5 here and 2 in the
        // connected count below. A pool that failed to initialise has no slots and reads 0.
        EXPECT_EQ(poolInt(sPool, ZEPHALON_CPOOL_TOTAL_CONNECTION), sCase.mRc == SQL_SUCCESS ? sCase.mMax : 0);
        EXPECT_EQ(poolInt(sPool, ZEPHALON_CPOOL_CONNECTED_CONNECTION), sCase.mConnected);
        EXPECT_EQ(poolInt(sPool, ZEPHALON_CPOOL_INUSE_CONNECTION), 0);
        EXPECT_EQ(serverSessions(), (size_t)sCase.mConnected);
        if (sCase.mRc == SQL_SUCCESS) {
            // The refusal must also leave the pool intact, since finalising and freeing it are
            // expected to succeed right after.
            EXPECT_EQ(SQLCPoolFreeHandle(sPool), SQL_ERROR) << "an initialised pool is not freed";
        }
        // Finalising succeeds after a refused initialisation too, so every case can share the same
        // clean-up.
        EXPECT_EQ(SQLCPoolFinalize(sPool), SQL_SUCCESS);
        EXPECT_EQ(SQLCPoolFreeHandle(sPool), SQL_SUCCESS);
        // The server may notice a closed connection a little later, so this polls. The next case
        // counts all sessions of the server and would otherwise include leftovers from this one.
        EXPECT_TRUE(eventually([this] { return serverSessions() == 0; }));
    }
}

// Follows three connections over a MinPool of 2. The third is opened on demand, becomes surplus
// when it is returned, and is then handed out again.
TEST_F(PoolOperation, TakingConnectsASlotAndAReturnedSurplusGetsTheIdleTimeout)
{
    setSizes(2, 5);
    ASSERT_EQ(SQLCPoolSetAttr(mPool, ZEPHALON_CPOOL_IDLE_TIMEOUT, intValue(60), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLCPoolInitialize(mPool), SQL_SUCCESS);
    // One more than MinPool, so the third take has to connect a slot that initialisation left
    // closed.
    SQLHDBC sDbc[3] = {};
    for (SQLHDBC &sOne : sDbc) {
        ASSERT_EQ(SQLCPoolGetConnection(mPool, &sOne), SQL_SUCCESS);
    }
    EXPECT_NE(sDbc[0], sDbc[1]);
    EXPECT_NE(sDbc[1], sDbc[2]);
    EXPECT_EQ(poolInt(mPool, ZEPHALON_CPOOL_CONNECTED_CONNECTION), 3);
    EXPECT_EQ(poolInt(mPool, ZEPHALON_CPOOL_INUSE_CONNECTION), 3);
    EXPECT_EQ(serverSessions(), 3u);
    // The third connection is above MinPool but in use, so it carries no timeout either.
    EXPECT_EQ(idleTimeouts(), (std::vector<std::string>{"0", "0", "0"}));

    // Three are connected against a MinPool of 2, so the one coming back is surplus and gets the
    // configured 60.
    ASSERT_EQ(SQLCPoolReturnConnection(mPool, sDbc[2]), SQL_SUCCESS);
    EXPECT_EQ(poolInt(mPool, ZEPHALON_CPOOL_INUSE_CONNECTION), 2);
    // Only the returned connection carries the timeout: the two in use must not be retired.
    std::vector<std::string> sTimeouts = idleTimeouts();
    // Sorting makes the comparison independent of which session belongs to the returned handle. As
    // text, "0" sorts before "60".
    std::sort(sTimeouts.begin(), sTimeouts.end());
    EXPECT_EQ(sTimeouts, (std::vector<std::string>{"0", "0", "60"}));

    // Taken again, it loses the timeout before the application gets it.
    SQLHDBC sAgain = nullptr;
    ASSERT_EQ(SQLCPoolGetConnection(mPool, &sAgain), SQL_SUCCESS);
    // Three entries also show that the idle connection was reused. Connecting one of the two empty
    // slots instead would have listed a fourth session and left the "60" in place.
    EXPECT_EQ(idleTimeouts(), (std::vector<std::string>{"0", "0", "0"}));
    // A pool with a connection out cannot be finalised, so all three go back before the test ends.
    for (SQLHDBC sOne : {sDbc[0], sDbc[1], sAgain}) {
        ASSERT_EQ(SQLCPoolReturnConnection(mPool, sOne), SQL_SUCCESS);
    }
}

// Takes one pool through its states in order: not initialised, initialised, exhausted, finalised
// and initialised again. Each refusal depends on the state the lines before it set up, so the
// steps cannot be reordered freely.
TEST_F(PoolOperation, RefusesWhatItCannotDo)
{
    SQLHDBC sDbc = nullptr;
    EXPECT_EQ(SQLCPoolGetConnection(mPool, &sDbc), SQL_ERROR) << "not initialised";
    EXPECT_EQ(sDbc, nullptr);
    setSizes(1, 2);
    ASSERT_EQ(SQLCPoolInitialize(mPool), SQL_SUCCESS);
    EXPECT_EQ(SQLCPoolInitialize(mPool), SQL_ERROR) << "initialised twice";
    // MaxPool 3 and MinPool 0 would both fit the current sizes of 1 and 2, so it is the
    // initialised state that refuses them, not the values.
    EXPECT_EQ(SQLCPoolSetAttr(mPool, ZEPHALON_CPOOL_MAX_POOL, intValue(3), 0), SQL_ERROR);
    EXPECT_EQ(SQLCPoolSetAttr(mPool, ZEPHALON_CPOOL_MIN_POOL, intValue(0), 0), SQL_ERROR);
    SQLHDBC sFirst = nullptr;
    SQLHDBC sSecond = nullptr;
    ASSERT_EQ(SQLCPoolGetConnection(mPool, &sFirst), SQL_SUCCESS);
    ASSERT_EQ(SQLCPoolGetConnection(mPool, &sSecond), SQL_SUCCESS);
    // Starts from a non-null value so that the null check below proves the failing call cleared
    // the output instead of leaving it alone.
    SQLHDBC sThird = reinterpret_cast<SQLHDBC>(0x1);
    EXPECT_EQ(SQLCPoolGetConnection(mPool, &sThird), SQL_ERROR) << "all in use";
    EXPECT_EQ(sThird, nullptr);

    SQLHDBC sForeign = nullptr;
    // A genuine connection handle from the same environment, but one the pool did not hand out.
    // The pool has to recognise its own handles, not merely valid ones.
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, mEnv, &sForeign), SQL_SUCCESS);
    EXPECT_EQ(SQLCPoolReturnConnection(mPool, sForeign), SQL_ERROR) << "not the pool's";
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, sForeign), SQL_SUCCESS);

    // The refused finalisation and free must change nothing: both connections are still returned
    // successfully afterwards, and only then does finalising work.
    EXPECT_EQ(SQLCPoolFinalize(mPool), SQL_ERROR) << "a connection is taken";
    EXPECT_EQ(SQLCPoolFreeHandle(mPool), SQL_ERROR);
    ASSERT_EQ(SQLCPoolReturnConnection(mPool, sFirst), SQL_SUCCESS);
    ASSERT_EQ(SQLCPoolReturnConnection(mPool, sSecond), SQL_SUCCESS);
    EXPECT_EQ(SQLCPoolFinalize(mPool), SQL_SUCCESS);
    EXPECT_EQ(poolInt(mPool, ZEPHALON_CPOOL_TOTAL_CONNECTION), 0);
    EXPECT_TRUE(eventually([this] { return serverSessions() == 0; }));
    // Finalising gave up the slots, so a handle that was valid a moment ago no longer belongs to
    // the pool.
    EXPECT_EQ(SQLCPoolReturnConnection(mPool, sFirst), SQL_ERROR) << "finalised";

    // Re-initialisable, with new sizes.
    setSizes(2, 2);
    ASSERT_EQ(SQLCPoolInitialize(mPool), SQL_SUCCESS);
    EXPECT_EQ(serverSessions(), 2u);
}

// The pool hands a connection on as it was left: returning it neither ends an open transaction nor
// resets its attributes. The next taker inherits both.
TEST_F(PoolOperation, ReturnedConnectionKeepsItsTransactionAndAttributes)
{
    // With a single slot, the second take can only yield the same connection.
    setSizes(1, 1);
    ASSERT_EQ(SQLCPoolInitialize(mPool), SQL_SUCCESS);
    SQLHDBC sDbc = nullptr;
    ASSERT_EQ(SQLCPoolGetConnection(mPool, &sDbc), SQL_SUCCESS);
    // With autocommit on, the insert would be committed at once and no transaction would be left
    // open across the return.
    ASSERT_EQ(SQLSetConnectAttr(sDbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
              SQL_SUCCESS);
    SQLHSTMT sStmt = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, sDbc, &sStmt), SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(sStmt, text("INSERT INTO t VALUES (1, 1)"), SQL_NTS), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, sStmt);
    ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
    ASSERT_EQ(SQLCPoolReturnConnection(mPool, sDbc), SQL_SUCCESS);

    SQLHDBC sNext = nullptr;
    ASSERT_EQ(SQLCPoolGetConnection(mPool, &sNext), SQL_SUCCESS);
    EXPECT_EQ(sNext, sDbc);
    // 99 is neither of the two autocommit values. Starting from 0, which is SQL_AUTOCOMMIT_OFF,
    // would let an output that was not written pass the check.
    SQLUINTEGER sAutoCommit = 99;
    ASSERT_EQ(SQLGetConnectAttr(sNext, SQL_ATTR_AUTOCOMMIT, &sAutoCommit, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(sAutoCommit, (SQLUINTEGER)SQL_AUTOCOMMIT_OFF);
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, sNext, SQL_ROLLBACK), SQL_SUCCESS) << "the insert is still open";
    ASSERT_EQ(SQLCPoolReturnConnection(mPool, sNext), SQL_SUCCESS);
}

// The server ends a session while the application holds its connection. The return still succeeds,
// and the pool replaces the dead connection instead of keeping it as idle.
TEST_F(PoolOperation, DroppedSessionIsClosedWhenReturned)
{
    setSizes(1, 2);
    ASSERT_EQ(SQLCPoolInitialize(mPool), SQL_SUCCESS);
    SQLHDBC sDbc = nullptr;
    ASSERT_EQ(SQLCPoolGetConnection(mPool, &sDbc), SQL_SUCCESS);
    ASSERT_EQ(serverSessions(), 1u);
    // The check above found exactly one session, so the front one belongs to the connection just
    // taken.
    ASSERT_TRUE(mServer->dropSession(mServer->sessions().front().mId));
    // The return must find the session already gone; without this wait it could still meet a live
    // one.
    ASSERT_TRUE(eventually([this] { return serverSessions() == 0; }));
    ASSERT_EQ(SQLCPoolReturnConnection(mPool, sDbc), SQL_SUCCESS);
    // The dead connection was closed, and maintenance opened another for MinPool.
    EXPECT_EQ(poolInt(mPool, ZEPHALON_CPOOL_CONNECTED_CONNECTION), 1);
    // The count of 1 would also be right if the dead connection were still counted, so it is
    // compared with the server's sessions as well.
    EXPECT_TRUE(sessionsMatchPool());
}

// A connection the application disconnected before returning it: the pool's disconnect
// is refused (08003), and the slot is closed all the same. The pool then counts what the
// server holds, and the next taker gets a live connection.
TEST_F(PoolOperation, AConnectionDisconnectedBeforeItsReturnIsClosed)
{
    // With MinPool 1 the closed connection has to be replaced on return. With MinPool 0 nothing is
    // reopened, and the next take has to connect. MaxPool 2 adds a spare slot that must not be
    // needed.
    const std::pair<int32_t, int32_t> kSizes[] = {{1, 1}, {0, 1}, {1, 2}};
    for (auto [sMin, sMax] : kSizes) {
        SCOPED_TRACE(testing::Message() << "MinPool " << sMin << " MaxPool " << sMax);
        // The same pool gets new sizes in each round, which is accepted because the round before
        // ended by finalising it.
        setSizes(sMin, sMax);
        ASSERT_EQ(SQLCPoolInitialize(mPool), SQL_SUCCESS);
        SQLHDBC sDbc = nullptr;
        ASSERT_EQ(SQLCPoolGetConnection(mPool, &sDbc), SQL_SUCCESS);
        // Disconnecting leaves the handle allocated, so the pool can still recognise it when it
        // comes back.
        ASSERT_EQ(SQLDisconnect(sDbc), SQL_SUCCESS);
        ASSERT_TRUE(eventually([this] { return serverSessions() == 0; }));
        ASSERT_EQ(SQLCPoolReturnConnection(mPool, sDbc), SQL_SUCCESS);
        EXPECT_EQ(poolInt(mPool, ZEPHALON_CPOOL_INUSE_CONNECTION), 0);
        // The connected count falls back to exactly MinPool: 1, 0 and 1 for the three size pairs.
        EXPECT_EQ(poolInt(mPool, ZEPHALON_CPOOL_CONNECTED_CONNECTION), sMin);
        EXPECT_TRUE(sessionsMatchPool());
        // The first round shows that the slot is usable again, the second that an ordinary return
        // afterwards leaves it usable.
        for (int sRound = 0; sRound < 2; sRound++) {
            SQLHDBC sNext = nullptr;
            ASSERT_EQ(SQLCPoolGetConnection(mPool, &sNext), SQL_SUCCESS);
            SQLHSTMT sStmt = nullptr;
            ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, sNext, &sStmt), SQL_SUCCESS) << diagOf(SQL_HANDLE_DBC, sNext);
            EXPECT_EQ(SQLExecDirect(sStmt, text("SELECT COUNT(*) FROM t"), SQL_NTS), SQL_SUCCESS)
                << diagOf(SQL_HANDLE_STMT, sStmt);
            EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
            // One session for all three size pairs: with {0, 1} this take opened it, and with {1,
            // 2} the connection already open must be used instead of the spare slot.
            EXPECT_EQ(serverSessions(), 1u);
            ASSERT_EQ(SQLCPoolReturnConnection(mPool, sNext), SQL_SUCCESS);
        }
        EXPECT_TRUE(sessionsMatchPool());
        ASSERT_EQ(SQLCPoolFinalize(mPool), SQL_SUCCESS);
        EXPECT_TRUE(eventually([this] { return serverSessions() == 0; }));
    }
}

// Adds the users of the shared password table to the server, so that passwords with awkward
// characters can be tried both directly and through a pool.
class PoolPasswords : public PoolServerTest {
protected:
    void configure(SqlServerConfig &aConfig) const override
    {
        // The users are appended, so those already in the configuration remain.
        for (const auto &sUser : awkwardPasswordUsers()) {
            aConfig.mUsers.push_back(sUser);
        }
    }

    // The brace form an application writes itself into SQLDriverConnect.
    static std::string braced(const std::string &aValue)
    {
        std::string sOut = "{";
        // Only a closing brace is doubled, because a single one would end the value early: `a}b;c`
        // becomes `{a}}b;c}`. Semicolons and opening braces need no change inside the braces.
        for (char sChr : aValue) {
            sOut += sChr == '}' ? std::string("}}") : std::string(1, sChr);
        }
        return sOut + "}";
    }
};

// Each password logs in directly (the table is sound), then through the pool, which the
// server checks; another user's password is refused.
TEST_F(PoolPasswords, AnyPasswordThatLogsInDirectlyLogsInThroughThePool)
{
    const std::vector<std::string> &sPasswords = awkwardPasswords();
    for (size_t i = 0; i < sPasswords.size(); i++) {
        // The number in the name pairs each user with the password at the same index, so the user
        // table and the password table must keep the same order.
        const std::string sUser = "u" + std::to_string(i);
        SCOPED_TRACE("password [" + sPasswords[i] + "]");
        SQLHDBC sDirect = nullptr;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, mEnv, &sDirect), SQL_SUCCESS);
        // The direct login needs the braces written by the caller. The pool below is given the
        // same password raw and has to do any quoting itself.
        const std::string sText = "DSN=127.0.0.1;UID=" + sUser + ";PWD=" + braced(sPasswords[i]);
        EXPECT_EQ(SQLDriverConnect(sDirect, nullptr, text(sText.c_str()), SQL_NTS, nullptr, 0, nullptr,
                                   SQL_DRIVER_NOPROMPT),
                  SQL_SUCCESS)
            << diagOf(SQL_HANDLE_DBC, sDirect);
        (void)SQLDisconnect(sDirect);
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, sDirect), SQL_SUCCESS);

        ASSERT_EQ(setText(mPool, ZEPHALON_CPOOL_UID, sUser), SQL_SUCCESS);
        ASSERT_EQ(setText(mPool, ZEPHALON_CPOOL_PWD, sPasswords[i]), SQL_SUCCESS);
        setSizes(1, 1);
        // Cleared so that the log printed on a failure covers only the pool's login, not the
        // direct one.
        mServer->clearSessionLog();
        EXPECT_EQ(SQLCPoolInitialize(mPool), SQL_SUCCESS) << testing::PrintToString(mServer->sessionLog());
        EXPECT_EQ(poolInt(mPool, ZEPHALON_CPOOL_CONNECTED_CONNECTION), 1);
        // The direct login's session would be counted here too, so it must be over by now.
        EXPECT_EQ(serverSessions(), 1u);
        ASSERT_EQ(SQLCPoolFinalize(mPool), SQL_SUCCESS);
        ASSERT_TRUE(eventually([this] { return serverSessions() == 0; }));
    }
    // The server does check: the first user with the second password is refused.
    ASSERT_EQ(setText(mPool, ZEPHALON_CPOOL_UID, "u0"), SQL_SUCCESS);
    // Sizes 1 and 1 remain from the last round, so initialising has to log in. With MinPool 0 it
    // would succeed without the server checking anything.
    ASSERT_EQ(setText(mPool, ZEPHALON_CPOOL_PWD, sPasswords[1]), SQL_SUCCESS);
    EXPECT_EQ(SQLCPoolInitialize(mPool), SQL_ERROR);
    EXPECT_EQ(serverSessions(), 0u);
}

TEST_F(PoolOperation, IdleTimeoutZeroGivesNoConnectionATimeout)
{
    // The test sets no idle timeout and so relies on the pool's default acting as 0. Two of the
    // three connections are surplus when returned, yet none may get a timeout or be closed.
    setSizes(1, 3);
    ASSERT_EQ(SQLCPoolInitialize(mPool), SQL_SUCCESS);
    SQLHDBC sDbc[3] = {};
    for (SQLHDBC &sOne : sDbc) {
        ASSERT_EQ(SQLCPoolGetConnection(mPool, &sOne), SQL_SUCCESS);
    }
    for (SQLHDBC sOne : sDbc) {
        ASSERT_EQ(SQLCPoolReturnConnection(mPool, sOne), SQL_SUCCESS);
    }
    EXPECT_EQ(idleTimeouts(), (std::vector<std::string>{"0", "0", "0"}));
    EXPECT_EQ(poolInt(mPool, ZEPHALON_CPOOL_CONNECTED_CONNECTION), 3);
}

TEST_F(PoolOperation, ServerRetiresSurplusIdleConnections)
{
    setSizes(1, 4);
    // The shortest whole number of seconds, so that the two-second sleep below is clearly longer
    // than the timeout.
    ASSERT_EQ(SQLCPoolSetAttr(mPool, ZEPHALON_CPOOL_IDLE_TIMEOUT, intValue(1), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLCPoolInitialize(mPool), SQL_SUCCESS);
    SQLHDBC sDbc[4] = {};
    for (SQLHDBC &sOne : sDbc) {
        ASSERT_EQ(SQLCPoolGetConnection(mPool, &sOne), SQL_SUCCESS);
    }
    EXPECT_EQ(serverSessions(), 4u);
    for (SQLHDBC sOne : sDbc) {
        ASSERT_EQ(SQLCPoolReturnConnection(mPool, sOne), SQL_SUCCESS);
    }
    // All four carry the timeout (each was surplus when it came back): the server closes
    // them, and the next count read after an idle second reorganises the pool to MinPool.
    // (Every read restarts the idle second, so the pool is not polled meanwhile.)
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_TRUE(eventually([this] { return serverSessions() == 0; }));
    // This read is itself what reorganises the pool: it finds the four connections dead and opens
    // one again for MinPool 1. The session count must therefore be checked after it, not before.
    EXPECT_EQ(poolInt(mPool, ZEPHALON_CPOOL_CONNECTED_CONNECTION), 1);
    EXPECT_EQ(serverSessions(), 1u);
}

// Everything a pool's attributes read, as text.
std::string poolSnapshot(SQLHDBCP aPool)
{
    std::string sOut;
    // Relies on the attribute numbers running from 0 up to ULNW_ATTR_COUNT without a gap.
    for (SQLINTEGER sAttribute = 0; sAttribute < ULNW_ATTR_COUNT; sAttribute++) {
        // A new text attribute has to be added to this list, or it would be read as an integer.
        const bool sText = sAttribute == ZEPHALON_CPOOL_DSN || sAttribute == ZEPHALON_CPOOL_UID ||
                           sAttribute == ZEPHALON_CPOOL_PWD || sAttribute == ZEPHALON_CPOOL_VALIDATE_QUERY_TEXT;
        // The separator keeps neighbouring values apart: 1 and 23 give `1|23|`, while 12 and 3
        // give `12|3|`.
        sOut += (sText ? poolText(aPool, sAttribute) : std::to_string(poolInt(aPool, sAttribute))) + "|";
    }
    return sOut;
}

// A released pool's handle names no pool, even once the allocator has given its slot or
// its memory to a new pool: every function answers SQL_INVALID_HANDLE and the new pool,
// initialised and with a connection out, is left as it was.
TEST_F(PoolOperation, AFreedHandleNamesNoPoolWhateverIsAllocatedAfterIt)
{
    // Several rounds give the allocator repeated chances to reuse the released pool's slot or
    // memory.
    for (int sRound = 0; sRound < 4; sRound++) {
        SCOPED_TRACE(sRound);
        SQLHDBCP sOld = nullptr;
        ASSERT_EQ(SQLCPoolAllocHandle(&sOld), SQL_SUCCESS);
        ASSERT_EQ(SQLCPoolSetAttr(sOld, ZEPHALON_CPOOL_MIN_POOL, intValue(3), 0), SQL_SUCCESS);
        ASSERT_EQ(SQLCPoolFreeHandle(sOld), SQL_SUCCESS);

        SQLHDBCP sNew = nullptr;
        ASSERT_EQ(SQLCPoolAllocHandle(&sNew), SQL_SUCCESS);
        EXPECT_NE(sNew, sOld);
        ASSERT_EQ(setText(sNew, ZEPHALON_CPOOL_DSN, "127.0.0.1"), SQL_SUCCESS);
        ASSERT_EQ(setText(sNew, ZEPHALON_CPOOL_UID, "sys"), SQL_SUCCESS);
        ASSERT_EQ(setText(sNew, ZEPHALON_CPOOL_PWD, "manager"), SQL_SUCCESS);
        ASSERT_EQ(SQLCPoolSetAttr(sNew, ZEPHALON_CPOOL_MIN_POOL, intValue(1), 0), SQL_SUCCESS);
        ASSERT_EQ(SQLCPoolSetAttr(sNew, ZEPHALON_CPOOL_MAX_POOL, intValue(2), 0), SQL_SUCCESS);
        ASSERT_EQ(SQLCPoolInitialize(sNew), SQL_SUCCESS);
        SQLHDBC sTaken = nullptr;
        ASSERT_EQ(SQLCPoolGetConnection(sNew, &sTaken), SQL_SUCCESS);
        const std::string sBefore = poolSnapshot(sNew);

        // These four start from recognisable values, so that the checks after the calls can tell a
        // refused call that wrote nothing from one that wrote an output.
        int32_t    sValue = -1;
        char       sText[64] = "";
        SQLINTEGER sLength = -1;
        SQLHDBC    sOut = reinterpret_cast<SQLHDBC>(0x1);
        // The calls capture by reference and run in the loop below. ReturnConnection is given the
        // new pool's own taken connection, so a pool found through the connection instead of the
        // handle would show up.
        const struct {
            const char                *mName;
            std::function<SQLRETURN()> mCall;
        } kCalls[] = {
            {"SetAttr MinPool", [&] { return SQLCPoolSetAttr(sOld, ZEPHALON_CPOOL_MIN_POOL, intValue(0), 0); }},
            {"SetAttr Dsn", [&] { return setText(sOld, ZEPHALON_CPOOL_DSN, "elsewhere"); }},
            {"SetAttr IdleTimeout", [&] { return SQLCPoolSetAttr(sOld, ZEPHALON_CPOOL_IDLE_TIMEOUT, intValue(9), 0); }},
            {"GetAttr MinPool",
             [&] { return SQLCPoolGetAttr(sOld, ZEPHALON_CPOOL_MIN_POOL, &sValue, 0, nullptr); }},
            {"GetAttr Pwd",
             [&] { return SQLCPoolGetAttr(sOld, ZEPHALON_CPOOL_PWD, sText, sizeof(sText), &sLength); }},
            {"Initialize", [&] { return SQLCPoolInitialize(sOld); }},
            {"GetConnection", [&] { return SQLCPoolGetConnection(sOld, &sOut); }},
            {"ReturnConnection", [&] { return SQLCPoolReturnConnection(sOld, sTaken); }},
            {"Finalize", [&] { return SQLCPoolFinalize(sOld); }},
            {"FreeHandle", [&] { return SQLCPoolFreeHandle(sOld); }},
        };
        for (const auto &sCall : kCalls) {
            SCOPED_TRACE(sCall.mName);
            EXPECT_EQ(sCall.mCall(), SQL_INVALID_HANDLE);
        }
        EXPECT_EQ(sValue, -1);
        EXPECT_STREQ(sText, "");
        EXPECT_EQ(sLength, -1);
        // Unlike a live pool with nothing left to give, which sets the output to null, an invalid
        // handle leaves it untouched.
        EXPECT_EQ(sOut, reinterpret_cast<SQLHDBC>(0x1));
        EXPECT_EQ(poolSnapshot(sNew), sBefore);
        // Still 1, so the return attempted through the old handle did not give back the new pool's
        // connection.
        EXPECT_EQ(poolInt(sNew, ZEPHALON_CPOOL_INUSE_CONNECTION), 1);

        ASSERT_EQ(SQLCPoolReturnConnection(sNew, sTaken), SQL_SUCCESS);
        ASSERT_EQ(SQLCPoolFinalize(sNew), SQL_SUCCESS);
        ASSERT_EQ(SQLCPoolFreeHandle(sNew), SQL_SUCCESS);
    }
}

// Makes initialisation fail halfway: one connection is established, the next is held in its
// handshake, and the listener stops before a third can be opened.
class PoolListenerStops : public PoolServerTest {
protected:
    void configure(SqlServerConfig &aConfig) const override
    {
        // The second connection's handshake waits, so the listener stops in between.
        SqlFaultRule sRule;
        sRule.mSessionMessage = 1;
        sRule.mOccurrence     = 2;
        sRule.mFault          = SqlFault::Delay;
        // The delay leaves the stopping thread time to see the held handshake and close the
        // listener before the server answers it.
        sRule.mDelayMs        = 5000;
        aConfig.mFaults.push_back(sRule);
    }
};

TEST_F(PoolListenerStops, FailedInitializeLeavesNoSessionAndTheNextOneWorks)
{
    // All three connections are needed for success, so losing any of them fails the
    // initialisation.
    setSizes(3, 3);
    ASSERT_EQ(SQLCPoolSetAttr(mPool, ZEPHALON_CPOOL_CONNECTION_TIMEOUT, intValue(3), 0), SQL_SUCCESS);
    // Stops once the first connection is in and the second one's handshake was read
    // (and is being held back).
    std::thread sStopper([this] {
        (void)eventually([this] {
            const std::vector<std::string> sLog = mServer->messageLog();
            return serverSessions() == 1 && std::count(sLog.begin(), sLog.end(), "Handshake") == 2;
        });
        // Reached even when the wait above gives up, so the thread ends either way and can be
        // joined.
        mServer->stopListener(0);
    });
    // A non-fatal check, because the thread must still be joined: leaving the test with it
    // joinable would terminate the process.
    EXPECT_EQ(SQLCPoolInitialize(mPool), SQL_ERROR);
    // Joined before the listener is started again, so that a late stop cannot close the restarted
    // one.
    sStopper.join();
    EXPECT_EQ(poolInt(mPool, ZEPHALON_CPOOL_TOTAL_CONNECTION), 0);
    EXPECT_EQ(poolInt(mPool, ZEPHALON_CPOOL_CONNECTED_CONNECTION), 0);
    EXPECT_TRUE(eventually([this] { return serverSessions() == 0; }));
    ASSERT_TRUE(mServer->startListener(0));
    mServer->clearSessionLog();
    // The pool keeps its sizes after the failure and initialises again without being set up anew.
    // The fault names the second occurrence only, so it does not hold these handshakes.
    ASSERT_EQ(SQLCPoolInitialize(mPool), SQL_SUCCESS) << testing::PrintToString(mServer->sessionLog());
    EXPECT_EQ(poolInt(mPool, ZEPHALON_CPOOL_CONNECTED_CONNECTION), 3);
    EXPECT_EQ(serverSessions(), 3u);
}

} // namespace
