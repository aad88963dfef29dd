// The pool's trace at its debug level, with the driver's trace on: progress records are
// written, connection texts are masked, and the password never reaches the file.
#include "ul/ulnw/ulnw_test_pool.h"

#include "ul/uln/uln_test_trace.h"

using namespace zeph::test;

namespace {

constexpr const char *kPassword = "pa;ss'wd";

class PoolTrace : public PoolServerTest {
protected:
    void configure(SqlServerConfig &aConfig) const override { aConfig.mUsers = {{"sys", kPassword}}; }
};

TEST_F(PoolTrace, DebugRecordsNeverShowThePassword)
{
    TraceCapture sTrace("high");
    ASSERT_EQ(SQLCPoolSetAttr(mPool, ZEPHALON_CPOOL_TRACELOG, intValue(5), 0), SQL_SUCCESS);
    ASSERT_EQ(setText(mPool, ZEPHALON_CPOOL_PWD, kPassword), SQL_SUCCESS);
    setSizes(1, 2);
    // The ";" is in braces in the connection text: the server sees the whole password.
    ASSERT_EQ(SQLCPoolInitialize(mPool), SQL_SUCCESS) << testing::PrintToString(mServer->sessionLog());
    EXPECT_EQ(mServer->sessionLog().front(), "2 ConnectEx db= user=sys password=pa;ss'wd mode=0");
    SQLHDBC sDbc[2] = {};
    for (SQLHDBC &sOne : sDbc) {
        ASSERT_EQ(SQLCPoolGetConnection(mPool, &sOne), SQL_SUCCESS);
    }
    for (SQLHDBC sOne : sDbc) {
        ASSERT_EQ(SQLCPoolReturnConnection(mPool, sOne), SQL_SUCCESS);
    }
    char       sRead[64] = "";
    SQLINTEGER sLength = 0;
    ASSERT_EQ(SQLCPoolGetAttr(mPool, ZEPHALON_CPOOL_PWD, sRead, sizeof(sRead), &sLength), SQL_SUCCESS);
    EXPECT_STREQ(sRead, kPassword) << "the password reads back";
    ASSERT_EQ(SQLCPoolFinalize(mPool), SQL_SUCCESS);
    const std::string sLog = sTrace.finish();

    for (const char *sRecord : {"SQLCPoolInitialize| CPool=", "SQLCPoolSetAttr   | DEBUG PWD=", "DEBUG UIDPWD=********",
                                "DEBUG connection string=\"DSN=127.0.0.1;UID=sys;PWD=", "DEBUG validation successful",
                                "DEBUG 1(", ") closed -> open", ") open -> in-use", "SQLCPoolFinalize  | DEBUG return SUCCESS"}) {
        EXPECT_NE(sLog.find(sRecord), std::string::npos) << sRecord;
    }
    for (const char *sSecret : {kPassword, "ss'wd", "pa;s", "{pa"}) {
        EXPECT_EQ(sLog.find(sSecret), std::string::npos) << sSecret << " in\n" << sLog;
    }
}

// A password pair inside the DSN attribute is one DSN value to the connection text, but
// the trace masks it wherever it stands: in the attribute's record and in the texts of
// the connect.
TEST_F(PoolTrace, APasswordInsideTheDsnIsMaskedToo)
{
    const char *kDsns[] = {"127.0.0.1;PWD=dsnsecret", "127.0.0.1;UID=x;Password = {dsn;secret}}};X=1",
                           "127.0.0.1;pwd=\"dsnsecret\""};
    for (const char *sDsn : kDsns) {
        SCOPED_TRACE(sDsn);
        TraceCapture sTrace("high");
        ASSERT_EQ(SQLCPoolSetAttr(mPool, ZEPHALON_CPOOL_TRACELOG, intValue(5), 0), SQL_SUCCESS);
        ASSERT_EQ(setText(mPool, ZEPHALON_CPOOL_DSN, sDsn), SQL_SUCCESS);
        setSizes(1, 1);
        (void)SQLCPoolInitialize(mPool);
        ASSERT_EQ(SQLCPoolFinalize(mPool), SQL_SUCCESS);
        const std::string sLog = sTrace.finish();
        EXPECT_NE(sLog.find("DEBUG DSN=127.0.0.1;"), std::string::npos) << sLog;
        EXPECT_NE(sLog.find("connection string=\"DSN={127.0.0.1;"), std::string::npos) << sLog;
        for (const char *sSecret : {"dsnsecret", "dsn;secret", "secret"}) {
            EXPECT_EQ(sLog.find(sSecret), std::string::npos) << sSecret << " in\n" << sLog;
        }
    }
}

TEST_F(PoolTrace, FailuresAreRecordedUnderTheFunctionAtAnyLevelButZero)
{
    struct Case {
        int64_t mLevel;
        bool    mError;  // the error record
        bool    mArgs;   // the record of the arguments
        bool    mDebug;
    };
    const Case kCases[] = {
        {0, false, false, false},
        {2, true, false, false},
        {4, true, true, false},
        {5, true, true, true},
    };
    for (const Case &sCase : kCases) {
        SCOPED_TRACE(sCase.mLevel);
        ASSERT_EQ(SQLCPoolSetAttr(mPool, ZEPHALON_CPOOL_TRACELOG, intValue(sCase.mLevel), 0), SQL_SUCCESS);
        TraceCapture sTrace("high");
        SQLHDBC sDbc = nullptr;
        EXPECT_EQ(SQLCPoolGetConnection(mPool, &sDbc), SQL_ERROR);
        const std::string sLog = sTrace.finish();
        EXPECT_EQ(sLog.find("SQLCPoolGetConnection| ERROR connection pool is not connected yet") != std::string::npos,
                  sCase.mError)
            << sLog;
        EXPECT_EQ(sLog.find("SQLCPoolGetConnection| CPool=") != std::string::npos, sCase.mArgs) << sLog;
        EXPECT_EQ(sLog.find("DEBUG return ERROR") != std::string::npos, sCase.mDebug) << sLog;
    }
}

} // namespace
