// Failover: the server list built from the connection's attributes and ALTERNATE_SERVERS,
// the primary server's port, the list's bookkeeping and load balancing under a fixed clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cm/cme/cme.h"
#include "ul/uln/ulnFailover.h"
#include "ul/uln/uln_test_handles.h"

using namespace zeph::test;

namespace {

// Exercises the failover server list on a connection handle that each test gets afresh from the
// fixture. A test sets connection attributes, then calls build(), which stores the alternates
// text, resets the diagnostics and the call context, and runs ulnFailoverBuildServerList. Results
// are read back through entries(), firstDiag() and the connection's own fields. The clock hook,
// the fixed time values and the environment variables are process-wide, so the tests that change
// them set them before each build and the fixture takes the clock back. The last test feeds
// diagnostic records by hand and asks whether they call for failover.
struct Diagnostic {
    std::string mState;
    std::string mMessage;
};

// A connection with a server, a port and a database, the failover part set up, and a
// call context on it.
class FailoverListTest : public ::testing::Test {
protected:
    DriverHandles mHandles;
    // Declared after mHandles because members are initialised in declaration order and this
    // pointer is read out of it.
    ulnDbc *mDbc = mHandles.mDbc;
    ulnFnContext mFn{};

    void SetUp() override
    {
        ulnFailoverInitialize(mDbc);
        setText(&mDbc->mServerName, "primary.example");
        setText(&mDbc->mCurrentCatalog, "maindb");
        mDbc->mPortNumber = 20300;
        mDbc->mConnType = 1;
        mDbc->mLoadBalance = 0;
        newCall();
    }
    void TearDown() override
    {
        // The list goes first, then the text attributes are emptied one by one with a null text.
        ulnFailoverFinalize(mDbc);
        for (char **sField : {&mDbc->mServerName, &mDbc->mCurrentCatalog, &mDbc->mAlternateServers, &mDbc->mDsn}) {
            setText(sField, nullptr);
        }
        // The clock is set without naming a connection, so one left in place would still be in
        // force for the next test.
        ulnFailoverSetClock(nullptr);
    }

    // A null text is passed on with length 0 and empties the field. ASSERT_EQ returns from this
    // helper alone: after a failure the caller carries on with its next statement.
    static void setText(char **aField, const char *aText)
    {
        ASSERT_EQ(ulnDbcSetStringAttr(aField, aText, aText == nullptr ? 0 : (int32_t)std::strlen(aText)), 0);
    }
    void newCall()
    {
        // Without the clearing, record 1 could still be that of an earlier call, and firstDiag()
        // would report the wrong message.
        ulnClearDiagnosticInfoFromObject(&mDbc->mObj);
        ulnInitFnContext(&mFn, ULN_FID_CONNECT, mDbc, ULN_OBJ_TYPE_DBC);
    }
    // Records are numbered from 1. The state and message are copied into strings, so the result
    // outlives the next newCall(). With no record both strings are empty.
    Diagnostic firstDiag()
    {
        ulnDiagRec *sRecord = nullptr;
        if (ulnGetDiagRecFromObject(&mDbc->mObj, &sRecord, 1) != 0 || sRecord == nullptr) {
            return {};
        }
        return {sRecord->mSQLSTATE, sRecord->mMessageText};
    }
    // The list as "host:port[/db]" texts.
    std::vector<std::string> entries()
    {
        // Hosts are joined to ports as stored, without brackets, so the item "[::1]:20301" reads
        // back as "::1:20301". The loop also checks that the stored database length agrees with
        // the text, and is 0 when the pointer is null.
        std::vector<std::string> sOut;
        for (uint32_t i = 0; i < mDbc->mFailoverServerCount; i++) {
            const ulnFailoverServerInfo *sInfo = mDbc->mFailoverServerList[i];
            std::string sText = std::string(sInfo->mHost) + ":" + std::to_string(sInfo->mPort);
            if (sInfo->mDBName != nullptr) {
                EXPECT_EQ(sInfo->mDBNameLen, (int32_t)std::strlen(sInfo->mDBName));
                sText += "/" + std::string(sInfo->mDBName);
            } else {
                EXPECT_EQ(sInfo->mDBNameLen, 0);
            }
            sOut.push_back(sText);
        }
        return sOut;
    }
    // The alternates text must be in place before the build reads it. The fresh context lets
    // mSqlReturn and the diagnostics describe this build alone.
    int32_t build(const char *aAlternates)
    {
        setText(&mDbc->mAlternateServers, aAlternates);
        newCall();
        return ulnFailoverBuildServerList(&mFn);
    }
};

// Must agree with the server, port and database that SetUp() stores, since the build makes entry 0
// from them.
const char *const kPrimary = "primary.example:20300/maindb";

// A null mState marks a case that must succeed, and then mEntries is compared. Otherwise mState
// and mMessage are compared and mEntries is not looked at.
struct ListCase {
    const char *mText;
    std::vector<std::string> mEntries;  // on success, the primary first
    const char *mState;                 // on failure
    const char *mMessage;
};

TEST_F(FailoverListTest, AlternateServersTextGivesEntriesOrTheDiagnostic)
{
    // Blanks and double quotes vanish from items, and text outside the parentheses is ignored. An
    // empty item ends the list without an error: "(a:1,,b:2)" keeps a:1 and drops b:2, and
    // "(,a:1)" leaves just the primary. Ports run from 1 to 65535. The message quotes the part
    // that failed: the whole text when the parentheses are wrong, the item when it has no port,
    // else the host or the port.
    const ListCase sCases[] = {
        {"(alt1:20301, alt2:20302/otherdb)", {kPrimary, "alt1:20301", "alt2:20302/otherdb"}, nullptr, nullptr},
        {"( a l t 1 : 2 0 3 0 1 )", {kPrimary, "alt1:20301"}, nullptr, nullptr},
        {"([::1]:20301,[fe80::2]:20302/db)", {kPrimary, "::1:20301", "fe80::2:20302/db"}, nullptr, nullptr},
        {"(\"quoted\":\"20301\")", {kPrimary, "quoted:20301"}, nullptr, nullptr},
        {"(host:20301/)", {kPrimary, "host:20301"}, nullptr, nullptr},
        {"()", {kPrimary}, nullptr, nullptr},
        {"(a:1,,b:2)", {kPrimary, "a:1"}, nullptr, nullptr},
        {"(,a:1)", {kPrimary}, nullptr, nullptr},
        {"(a:65535)", {kPrimary, "a:65535"}, nullptr, nullptr},
        {"x(a:1)y", {kPrimary, "a:1"}, nullptr, nullptr},
        {"a:1", {}, "HY024", "The value of AlternateServers connection attribute is invalid: a:1"},
        {")a:1(", {}, "HY024", "The value of AlternateServers connection attribute is invalid: )a:1("},
        {"(a:1", {}, "HY024", "The value of AlternateServers connection attribute is invalid: (a:1"},
        {"(hostonly)", {}, "HY024", "The value of AlternateServers connection attribute is invalid: hostonly"},
        {"([::1])", {}, "HY024", "The value of AlternateServers connection attribute is invalid: [::1]"},
        {"([::1:20301)", {}, "HY024", "The IP/Host value used in AlternateServers connection attribute is invalid: [::1"},
        {"(::1]:20301)", {}, "HY024", "The IP/Host value used in AlternateServers connection attribute is invalid: ::1]"},
        {"(a:0)", {}, "HY024", "The port values used in AlternateServers connection attribute are invalid: 0"},
        {"(a:70000)", {}, "HY024", "The port values used in AlternateServers connection attribute are invalid: 70000"},
        {"(a:-5)", {}, "HY024", "The port values used in AlternateServers connection attribute are invalid: -5"},
        {"(a:abc)", {}, "HY024", "The port values used in AlternateServers connection attribute are invalid: abc"},
        {"(a:12x)", {}, "HY024", "The port values used in AlternateServers connection attribute are invalid: 12x"},
        {"(a:)", {}, "HY024", "The port values used in AlternateServers connection attribute are invalid: "},
        {"(a:99999999999)", {}, "HY024",
         "The port values used in AlternateServers connection attribute are invalid: 99999999999"},
        {"(good:1,bad:0)", {}, "HY024", "The port values used in AlternateServers connection attribute are invalid: 0"},
    };
    for (const ListCase &sCase : sCases) {
        SCOPED_TRACE(sCase.mText);
        int32_t sResult = build(sCase.mText);
        if (sCase.mState == nullptr) {
            // Has to stop the test on failure, because the checks below read element 0 of a list
            // that a failed build does not fill.
            ASSERT_EQ(sResult, 0) << firstDiag().mMessage;
            EXPECT_EQ(entries(), sCase.mEntries);
            // Load balancing is off in SetUp(), so the primary is the current server whatever the
            // alternates are.
            EXPECT_EQ(mDbc->mFailoverCurrentServer, mDbc->mFailoverServerList[0]);
            EXPECT_EQ(ulnFailoverIsOn(mDbc), VQP_TRUE);
            EXPECT_EQ(mFn.mSqlReturn, SQL_SUCCESS);
        } else {
            EXPECT_EQ(sResult, -1);
            Diagnostic sDiag = firstDiag();
            EXPECT_EQ(sDiag.mState, sCase.mState);
            EXPECT_EQ(sDiag.mMessage, sCase.mMessage);
            EXPECT_EQ(mFn.mSqlReturn, SQL_ERROR);
            // A bad value leaves no list, not even the entries before the bad item.
            EXPECT_EQ(mDbc->mFailoverServerCount, 0u);
            EXPECT_EQ(mDbc->mFailoverCurrentServer, nullptr);
            EXPECT_EQ(ulnFailoverIsOn(mDbc), VQP_FALSE);
        }
    }
}

TEST_F(FailoverListTest, AddServerListKeepsEntriesBeforeTheBadItem)
{
    // Calls the parser directly, so no primary is put in front. Parsing stops at c:x and d:4 is
    // not added, while a:1 and b:2 stay until the caller clears them. A full build with a bad item
    // ends with an empty list instead.
    EXPECT_EQ(ulnFailoverAddServerList(&mFn, "(a:1,b:2,c:x,d:4)"), -1);
    EXPECT_EQ(entries(), (std::vector<std::string>{"a:1", "b:2"}));
    ulnFailoverClearServerList(mDbc);
    EXPECT_EQ(mDbc->mFailoverServerCount, 0u);
}

TEST_F(FailoverListTest, OnlyNetworkLinksWithAlternateServersGetAList)
{
    // These link kinds are not an error: the build returns 0 and simply makes no list, even though
    // alternates are given.
    for (uint32_t sConnType : {2u, 3u, 7u}) {
        SCOPED_TRACE(sConnType);
        mDbc->mConnType = sConnType;
        EXPECT_EQ(build("(a:1)"), 0);
        EXPECT_EQ(mDbc->mFailoverServerCount, 0u);
    }
    // Two entries are the primary and a:1. The loop ends on kind 8, which does get a list, so the
    // empty list of the rebuild further down is due to the missing alternates and not to the link
    // kind.
    for (uint32_t sConnType : {0u, 1u, 6u, 8u}) {
        SCOPED_TRACE(sConnType);
        mDbc->mConnType = sConnType;
        EXPECT_EQ(build("(a:1)"), 0);
        EXPECT_EQ(mDbc->mFailoverServerCount, 2u);
    }
    // Without ALTERNATE_SERVERS a rebuild empties the list.
    EXPECT_EQ(build(nullptr), 0);
    EXPECT_EQ(mDbc->mFailoverServerCount, 0u);
    EXPECT_EQ(mDbc->mFailoverCurrentServer, nullptr);
    EXPECT_EQ(ulnFailoverIsOn(mDbc), VQP_FALSE);
}

TEST_F(FailoverListTest, PrimaryHostIsServerThenDsnThenTheLocalHost)
{
    // Set while the server name is still there, to show that the server name wins over the DSN.
    // The two are then removed in turn to uncover the next choice.
    setText(&mDbc->mDsn, "dsnhost");
    ASSERT_EQ(build("()"), 0);
    EXPECT_STREQ(mDbc->mFailoverServerList[0]->mHost, "primary.example");
    setText(&mDbc->mServerName, nullptr);
    ASSERT_EQ(build("()"), 0);
    EXPECT_STREQ(mDbc->mFailoverServerList[0]->mHost, "dsnhost");
    setText(&mDbc->mDsn, nullptr);
    ASSERT_EQ(build("()"), 0);
    char sLocal[256] = {};
    // The expected name is asked from the system, as it differs from machine to machine.
    ASSERT_EQ(vqpSysGetHostName(sLocal, sizeof(sLocal)), VQP_RC_SUCCESS);
    EXPECT_STREQ(mDbc->mFailoverServerList[0]->mHost, sLocal);
}

// mPort selects the branch: from 0 up the build must succeed with that port, and -1 means mState
// and mMessage are compared.
struct PortCase {
    uint32_t    mConnType;
    const char *mVariable;
    const char *mValue;  // null: unset
    int32_t     mPort;   // -1: fails
    const char *mState;
    const char *mMessage;
};

TEST_F(FailoverListTest, PrimaryPortComesFromTheLinkKindsVariableWhenPortNoIsZero)
{
    const char *const kTcpMissing =
        "Neither PORT_NO in the connection string nor the ZEPHALON_PORT_NO environment variable has been set.";
    // Leading blanks are skipped and a blank ends the number, so "31500 x" gives 31500, but
    // "31a00" is refused as a whole. An unset variable is HY000, while a set one with an unusable
    // value is HY024 and quotes the value. The message names the variable that belongs to the link
    // kind.
    const PortCase sCases[] = {
        {1, "ZEPHALON_PORT_NO", "31500", 31500, nullptr, nullptr},
        {0, "ZEPHALON_PORT_NO", "  31500", 31500, nullptr, nullptr},
        {1, "ZEPHALON_PORT_NO", "31500 x", 31500, nullptr, nullptr},
        {1, "ZEPHALON_PORT_NO", "31a00", -1, "HY024",
         "Connection string does not have PORT_NO, and environment variable ZEPHALON_PORT_NO does not have a valid "
         "value : 31a00."},
        {1, "ZEPHALON_PORT_NO", "70000", -1, "HY024",
         "Connection string does not have PORT_NO, and environment variable ZEPHALON_PORT_NO does not have a valid "
         "value : 70000."},
        {1, "ZEPHALON_PORT_NO", "99999999999", -1, "HY024",
         "Connection string does not have PORT_NO, and environment variable ZEPHALON_PORT_NO does not have a valid "
         "value : 99999999999."},
        {1, "ZEPHALON_PORT_NO", nullptr, -1, "HY000", kTcpMissing},
        {6, "ZEPHALON_SSL_PORT_NO", "20443", 20443, nullptr, nullptr},
        {6, "ZEPHALON_SSL_PORT_NO", nullptr, -1, "HY000",
         "Neither PORT_NO in the connection string nor the ZEPHALON_SSL_PORT_NO environment variable has been set."},
        {6, "ZEPHALON_SSL_PORT_NO", "x", -1, "HY024",
         "Connection string does not have PORT_NO, and environment variable ZEPHALON_SSL_PORT_NO does not have a "
         "valid value : x."},
        {8, "ZEPHALON_IB_PORT_NO", "20500", 20500, nullptr, nullptr},
        {8, "ZEPHALON_IB_PORT_NO", nullptr, -1, "HY000",
         "Neither PORT_NO in the connection string nor the ZEPHALON_IB_PORT_NO environment variable has been set."},
        {8, "ZEPHALON_IB_PORT_NO", "-1", -1, "HY024",
         "Connection string does not have PORT_NO, and environment variable ZEPHALON_IB_PORT_NO does not have a "
         "valid value : -1."},
    };
    // Zero means that no port was given, which is what makes the build turn to the environment.
    mDbc->mPortNumber = 0;
    for (const PortCase &sCase : sCases) {
        SCOPED_TRACE(std::string(sCase.mVariable) + "=" + (sCase.mValue ? sCase.mValue : "(unset)"));
        // All three are removed before each case. Otherwise the unset case would still find the
        // "99999999999" of the case before it, and a variable from the surrounding environment
        // could decide a result.
        for (const char *sName : {"ZEPHALON_PORT_NO", "ZEPHALON_SSL_PORT_NO", "ZEPHALON_IB_PORT_NO"}) {
            unsetenv(sName);
        }
        if (sCase.mValue != nullptr) {
            setenv(sCase.mVariable, sCase.mValue, 1);
        }
        mDbc->mConnType = sCase.mConnType;
        int32_t sResult = build("(alt:1)");
        if (sCase.mPort >= 0) {
            ASSERT_EQ(sResult, 0) << firstDiag().mMessage;
            EXPECT_EQ(mDbc->mFailoverServerList[0]->mPort, sCase.mPort);
            EXPECT_EQ(mDbc->mPortNumber, 0u);  // the variable serves the entry only
        } else {
            EXPECT_EQ(sResult, -1);
            EXPECT_EQ(firstDiag().mState, sCase.mState);
            EXPECT_EQ(firstDiag().mMessage, sCase.mMessage);
            EXPECT_EQ(mDbc->mFailoverServerCount, 0u);
        }
    }
    // The environment belongs to the whole process, so the variables are taken out again before
    // other tests run.
    unsetenv("ZEPHALON_SSL_PORT_NO");
    unsetenv("ZEPHALON_IB_PORT_NO");
    // PORT_NO wins over the variable.
    setenv("ZEPHALON_PORT_NO", "31500", 1);
    mDbc->mConnType = 1;
    mDbc->mPortNumber = 20300;
    ASSERT_EQ(build("()"), 0);
    EXPECT_EQ(mDbc->mFailoverServerList[0]->mPort, 20300);
    unsetenv("ZEPHALON_PORT_NO");
}

TEST_F(FailoverListTest, ListGrowsByTenAndFreesEveryEntry)
{
    // Capacity grows when a full array gets one more entry: i = 9 still fits in 10, i = 10 makes
    // it 20, and i = 24 is within 30.
    for (int i = 0; i < 25; i++) {
        ulnFailoverServerInfo *sInfo = nullptr;
        // The host text is a temporary that is gone after this statement, so reading "h24" back
        // later relies on the entry holding its own copy.
        ASSERT_EQ(ulnFailoverCreateServerInfo(&sInfo, ("h" + std::to_string(i)).c_str(), (uint16_t)(i + 1),
                                              i % 2 == 0 ? "db" : ""),
                  0);
        ASSERT_EQ(ulnFailoverAddServer(mDbc, sInfo), 0);
        EXPECT_EQ(mDbc->mFailoverServerCapacity, (uint32_t)((i / 10 + 1) * 10));
    }
    EXPECT_EQ(mDbc->mFailoverServerCount, 25u);
    EXPECT_STREQ(mDbc->mFailoverServerList[24]->mHost, "h24");
    EXPECT_EQ(mDbc->mFailoverServerList[24]->mPort, 25);
    EXPECT_STREQ(mDbc->mFailoverServerList[24]->mDBName, "db");
    EXPECT_EQ(mDbc->mFailoverServerList[23]->mDBName, nullptr);  // empty means none
    // Points at a listed entry on purpose: clearing must also reset this pointer, or it would
    // refer to an entry that is no longer in the list.
    mDbc->mFailoverCurrentServer = mDbc->mFailoverServerList[3];
    ulnFailoverClearServerList(mDbc);
    EXPECT_EQ(mDbc->mFailoverServerCount, 0u);
    EXPECT_EQ(mDbc->mFailoverCurrentServer, nullptr);
    EXPECT_EQ(mDbc->mFailoverServerCapacity, 30u);  // the array stays until finalising
}

// The clock callback has no parameter for test data, so the time it reports is passed through
// these globals. They keep their values between tests.
uint32_t gFixedSeconds = 0;
uint32_t gFixedMicros = 0;
int32_t gFixedDst = 0;
int32_t fixedClock(vqpTimeValue *aTime, int32_t *aDst)
{
    aTime->mSec = gFixedSeconds;
    aTime->mUsec = gFixedMicros;
    *aDst = gFixedDst;
    return 0;
}
// Fails without writing either output, so a caller must not use the time after -1.
int32_t brokenClock(vqpTimeValue *, int32_t *) { return -1; }

TEST_F(FailoverListTest, LoadBalanceChoosesTheEntryOfTheTimeFormulaAndItsDatabase)
{
    ulnFailoverSetClock(fixedClock);
    mDbc->mLoadBalance = 1;
    // The first three clocks reach entries 0, 1 and 2 in turn. The last two differ just in
    // daylight saving, which adds 3600 to the number. As 3600 is a multiple of 3, both choose the
    // same entry here.
    const struct {
        uint32_t mSeconds, mMicros;
        int32_t  mDst;
    } sClocks[] = {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {7, 3, 0}, {1700000000, 123456, 0}, {1700000000, 123456, 1}};
    for (const auto &sClock : sClocks) {
        gFixedSeconds = sClock.mSeconds;
        gFixedMicros = sClock.mMicros;
        gFixedDst = sClock.mDst;
        // Unsigned 32-bit arithmetic wraps, and the expected value must wrap the same way before
        // the remainder is taken. For 1700000000 s and 123456 us the wrapped sum is 404759104, and
        // its remainder by 3 is 1, so alt1 is chosen.
        uint32_t sExpected = (sClock.mSeconds * 1000000u + sClock.mMicros + 3600u * (uint32_t)sClock.mDst) % 3u;
        SCOPED_TRACE(sExpected);
        // Put back in every round because the chosen entry's database replaces it. After a round
        // that picks alt1, which has none, the primary would otherwise be built without a
        // database.
        setText(&mDbc->mCurrentCatalog, "maindb");
        ASSERT_EQ(build("(alt1:20301,alt2:20302/otherdb)"), 0);
        ASSERT_EQ(mDbc->mFailoverServerCount, 3u);
        EXPECT_EQ(mDbc->mFailoverCurrentServer, mDbc->mFailoverServerList[sExpected]);
        const char *sDB = mDbc->mFailoverCurrentServer->mDBName;
        // An entry without a database clears the connection's catalog instead of leaving the
        // primary's name there.
        if (sDB == nullptr) {
            EXPECT_EQ(mDbc->mCurrentCatalog, nullptr);
        } else {
            EXPECT_STREQ(mDbc->mCurrentCatalog, sDB);
        }
    }
    // The wrapped product: 1,700,000,000 s x 1,000,000 in 32 bits.
    gFixedSeconds = 1700000000;
    gFixedMicros = 123456;
    gFixedDst = 0;
    uint32_t sNumber = 0;
    ASSERT_EQ(ulnFailoverTimeNumber(&sNumber), 0);
    // Computed in 64 bits and cut to the low 32, independently of the wrapping product used above.
    // The result is 404759104.
    EXPECT_EQ(sNumber, (uint32_t)((1700000000ull * 1000000ull + 123456ull) & 0xFFFFFFFFull));
    // A clock that fails gives the primary.
    ulnFailoverSetClock(brokenClock);
    EXPECT_EQ(ulnFailoverTimeNumber(&sNumber), -1);
    // The build still returns 0 with load balancing on: a clock failure costs the balancing, not
    // the connection attempt.
    ASSERT_EQ(build("(alt1:20301,alt2:20302/otherdb)"), 0);
    EXPECT_EQ(mDbc->mFailoverCurrentServer, mDbc->mFailoverServerList[0]);
}

TEST_F(FailoverListTest, WithoutLoadBalanceThePrimaryIsChosenAndKeepsTheDatabase)
{
    ulnFailoverSetClock(fixedClock);
    gFixedSeconds = 0;
    // With load balancing this time would pick entry 2 of 3, so finding entry 0 shows that the
    // clock plays no part.
    gFixedMicros = 2;
    ASSERT_EQ(build("(alt1:20301,alt2:20302/otherdb)"), 0);
    EXPECT_EQ(mDbc->mFailoverCurrentServer, mDbc->mFailoverServerList[0]);
    EXPECT_STREQ(mDbc->mCurrentCatalog, "maindb");
    // A primary without database clears nothing it does not have.
    setText(&mDbc->mCurrentCatalog, nullptr);
    ASSERT_EQ(build("(alt1:20301)"), 0);
    EXPECT_EQ(mDbc->mFailoverServerList[0]->mDBName, nullptr);
    EXPECT_EQ(mDbc->mCurrentCatalog, nullptr);
}

TEST_F(FailoverListTest, CallWithoutConnectionIsAnInvalidHandle)
{
    ulnFnContext sFn{};
    // An environment handle has no connection to lead to. The build reports that through the
    // return code in the context, besides its own -1.
    ulnInitFnContext(&sFn, ULN_FID_CONNECT, mHandles.mEnv, ULN_OBJ_TYPE_ENV);
    EXPECT_EQ(ulnFailoverBuildServerList(&sFn), -1);
    EXPECT_EQ(sFn.mSqlReturn, SQL_INVALID_HANDLE);
    // A statement leads to its connection.
    ulnInitFnContext(&sFn, ULN_FID_CONNECT, mHandles.mStmt, ULN_OBJ_TYPE_STMT);
    // The attribute is set directly because build() would run with the connection's context
    // instead of the statement's.
    setText(&mDbc->mAlternateServers, "(a:1)");
    EXPECT_EQ(ulnFailoverBuildServerList(&sFn), 0);
    EXPECT_EQ(mDbc->mFailoverServerCount, 2u);
}

}  // namespace

namespace {

TEST_F(FailoverListTest, OnlyLinkAndReachabilityErrorsCallForFailover)
{
    EXPECT_EQ(ulnDiagRecIsNeedFailover(mDbc), VQP_TRUE);  // no record at all
    // HY024 appears with both outcomes, so the SQLSTATE alone cannot decide; the error code does.
    const struct {
        uint32_t   mCode;
        vqp_bool_t mFailover;
    } sCases[] = {
        {0x4106E000u, VQP_TRUE},   // the server sends the client elsewhere
        {ULN_EI_08001_CONNECT, VQP_TRUE},  // 08001 client unable to establish connection
        {ULN_EI_08S01_LINK, VQP_TRUE},  // 08S01 communication link failure
        {ULN_EI_HYT01_TIMEOUT, VQP_TRUE},  // HYT01 connection timeout
        {ULN_EI_08S01_LINK_PAREN, VQP_TRUE},  // 08S01 with the link's message
        {ULN_EI_HY024_GETADDRINFO, VQP_TRUE},  // HY024 getaddrinfo failed
        {ULN_EI_HY024_CONNECT_ARG, VQP_TRUE},  // HY024 invalid connect() argument
        {CME_ERR_CONNECTION_CLOSED, VQP_TRUE},  // the communication layer's own section
        {0x4102D000u, VQP_FALSE},  // 28000 a refused login
        {ULN_EI_HY000_PORT_UNSET, VQP_FALSE},  // HY000 no port variable
        {ULN_EI_HY024_ALTERNATE_VALUE, VQP_FALSE},  // HY024 bad ALTERNATE_SERVERS
        {ULN_EI_HY013_MEMORY, VQP_FALSE},  // HY013 memory
    };
    for (const auto &sCase : sCases) {
        SCOPED_TRACE(testing::Message() << std::hex << sCase.mCode);
        newCall();
        // State and message are the same for all cases, which leaves the code as the one thing
        // that can change the answer.
        ulnErrorMgr sError{};
        sError.mErrorCode = sCase.mCode;
        std::strcpy(sError.mErrorState, "HY000");
        std::strcpy(sError.mErrorMessage, "first");
        (void)ulnErrorAddDiagRec(&mFn, &sError, SQL_NO_ROW_NUMBER, SQL_NO_ROW_NUMBER);
        // Only the first record counts.
        sError.mErrorCode = sCase.mFailover ? 0x4102D000u : ULN_EI_08S01_LINK;
        (void)ulnErrorAddDiagRec(&mFn, &sError, SQL_NO_ROW_NUMBER, SQL_NO_ROW_NUMBER);
        // Both records must be present. The second has a code with the opposite answer, so a
        // decision taken from it would fail the check below, and a record that was not added would
        // make that check prove nothing.
        ASSERT_EQ(mDbc->mObj.mDiagHeader.mNumber, 2);
        EXPECT_EQ(ulnDiagRecIsNeedFailover(mDbc), sCase.mFailover);
    }
}

}  // namespace
