// The pool handle's attributes: values at allocation, integer and text limits, the
// read-only counters, short buffers, and the process-wide trace level.
#include "ul/ulnw/ulnw_test_pool.h"

#include "ul/uln/uln_test_trace.h"

using namespace zeph::test;

namespace {

// Sets and reads attributes of a connection pool through SQLCPoolSetAttr and SQLCPoolGetAttr,
// checking the return code, the value that remains and, for some sets, the trace record written.
// Every test gets a fresh pool from the fixture. The trace level gLogLevel belongs to the process,
// not to a pool, so whatever a test does to it must be undone before the next one. Tests that look
// for a record raise the level first, then open a TraceCapture, make the one call of interest, and
// finish the capture before searching its text.
class PoolAttribute : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(SQLCPoolAllocHandle(&mPool), SQL_SUCCESS); }
    void TearDown() override
    {
        EXPECT_EQ(SQLCPoolFreeHandle(mPool), SQL_SUCCESS);
        // Without this reset a raised or zeroed level would leak into later tests;
        // NewPoolHasItsDefaults, for one, expects 4. The free above is an EXPECT, so a failure
        // there still reaches this line.
        ulnwTraceSet(ULNW_LOG_LEVEL_START);
    }
    SQLHDBCP mPool = nullptr;
};

// Row i of both tables must carry id i, so that an attribute id can serve directly as the index. A
// row inserted or moved in just one table fails here. Read-only attributes need a set callback
// too, since null is refused for every row.
TEST_F(PoolAttribute, TablesAreIndexedById)
{
    for (int32_t i = 0; i < ULNW_ATTR_COUNT; i++) {
        EXPECT_EQ(gSetAttrCallback[i].mId, i);
        EXPECT_EQ(gGetAttrCallback[i].mId, i);
        EXPECT_NE(gSetAttrCallback[i].mFunc, nullptr);
        EXPECT_NE(gGetAttrCallback[i].mFunc, nullptr);
    }
}

TEST_F(PoolAttribute, NewPoolHasItsDefaults)
{
    // The process starts at level 4 while the pool's own TRACELOG attribute reads 0 below: they
    // are separate values, and allocating a pool does not bring them together.
    EXPECT_EQ(gLogLevel.load(), 4);
    EXPECT_EQ(poolInt(mPool, ZEPHALON_CPOOL_MIN_POOL), 0);
    EXPECT_EQ(poolInt(mPool, ZEPHALON_CPOOL_MAX_POOL), 0);
    EXPECT_EQ(poolInt(mPool, ZEPHALON_CPOOL_IDLE_TIMEOUT), 0);
    EXPECT_EQ(poolInt(mPool, ZEPHALON_CPOOL_CONNECTION_TIMEOUT), 5);
    EXPECT_EQ(poolInt(mPool, ZEPHALON_CPOOL_TRACELOG), 0);
    EXPECT_EQ(poolInt(mPool, ZEPHALON_CPOOL_VALIDATE_QUERY_RESULT), 2);
    EXPECT_EQ(poolText(mPool, ZEPHALON_CPOOL_VALIDATE_QUERY_TEXT), "SELECT 1+1 FROM DUAL");
    EXPECT_EQ(poolText(mPool, ZEPHALON_CPOOL_DSN), "");
    EXPECT_EQ(poolInt(mPool, ZEPHALON_CPOOL_TOTAL_CONNECTION), 0);
    EXPECT_EQ(poolInt(mPool, ZEPHALON_CPOOL_CONNECTED_CONNECTION), 0);
    EXPECT_EQ(poolInt(mPool, ZEPHALON_CPOOL_INUSE_CONNECTION), 0);
}

// Each case starts from a pool whose Uid is "before", and says what one set returns,
// what the attribute then reads, and a record the trace must hold (level 5).
TEST_F(PoolAttribute, SettingFollowsTheLimits)
{
    // mText selects which input is used: mValue through setText when true, mNumber as an integer
    // when false.
    struct Case {
        const char *mWhat;
        SQLINTEGER  mAttribute;
        bool        mText;
        int64_t     mNumber;
        std::string mValue;
        SQLRETURN   mRc;
        std::string mReads;  // the attribute afterwards, as text
        const char *mRecord;
    };
    // Text limits come in pairs around the buffer size. A Uid of 64 passes the length check but
    // fails in the copy, which leaves the attribute empty; one of 65 is refused earlier, so
    // "before" survives. The query text does the same at 1024 and 1025. The -3 in the records is
    // SQL_NTS, the length given. A record of "| " only asks that something was traced.
    const Case kCases[] = {
        {"Uid of 63", ZEPHALON_CPOOL_UID, true, 0, std::string(63, 'u'), SQL_SUCCESS, std::string(63, 'u'),
         "UID=uuu"},
        {"Uid of 64", ZEPHALON_CPOOL_UID, true, 0, std::string(64, 'u'), SQL_ERROR, "", "ERROR failed to copy Uid"},
        {"Uid of 65", ZEPHALON_CPOOL_UID, true, 0, std::string(65, 'u'), SQL_ERROR, "before",
         "DEBUG UID is too long (given:-3, strlen:65)"},
        // Its record would not fit the trace's 1024 bytes: it is left out, not cut.
        {"Dsn of 1023", ZEPHALON_CPOOL_DSN, true, 0, std::string(1023, 'd'), SQL_SUCCESS, std::string(1023, 'd'),
         "DEBUG return SUCCESS"},
        {"Dsn of 1024", ZEPHALON_CPOOL_DSN, true, 0, std::string(1024, 'd'), SQL_ERROR, "",
         "ERROR failed to copy DSN"},
        {"query of 1024", ZEPHALON_CPOOL_VALIDATE_QUERY_TEXT, true, 0, std::string(1024, 'q'), SQL_ERROR, "",
         "ERROR failed to copy validation query text"},
        {"query of 1025", ZEPHALON_CPOOL_VALIDATE_QUERY_TEXT, true, 0, std::string(1025, 'q'), SQL_ERROR,
         "SELECT 1+1 FROM DUAL", "DEBUG query is too long (-3)"},
        {"MaxPool 2147483648", ZEPHALON_CPOOL_MAX_POOL, false, 2147483648LL, "", SQL_ERROR, "0",
         "ERROR invalid argument(s)"},
        {"MaxPool 2147483647", ZEPHALON_CPOOL_MAX_POOL, false, 2147483647LL, "", SQL_SUCCESS, "2147483647", "| "},
        {"MaxPool -1", ZEPHALON_CPOOL_MAX_POOL, false, -1, "", SQL_SUCCESS, "-1", "| "},
        {"IdleTimeout -7", ZEPHALON_CPOOL_IDLE_TIMEOUT, false, -7, "", SQL_SUCCESS, "-7", "| "},
        {"ValidateQueryResult -2", ZEPHALON_CPOOL_VALIDATE_QUERY_RESULT, false, -2, "", SQL_SUCCESS, "-2", "| "},
        {"TraceLog 3", ZEPHALON_CPOOL_TRACELOG, false, 3, "", SQL_ERROR, "0", "ERROR invalid argument(s)"},
        {"TraceLog 2", ZEPHALON_CPOOL_TRACELOG, false, 2, "", SQL_SUCCESS, "2", "| "},
        {"read-only 11", ZEPHALON_CPOOL_CONNECTED_CONNECTION, false, 1, "", SQL_ERROR, "0",
         "DEBUG this property is readonly"},
        {"id 13", 13, false, 1, "", SQL_ERROR, "", "ERROR invalid attribute argument"},
        {"id -1", -1, false, 1, "", SQL_ERROR, "", "ERROR invalid attribute argument"},
    };
    for (const Case &sCase : kCases) {
        SCOPED_TRACE(sCase.mWhat);
        SQLHDBCP sPool = nullptr;
        ASSERT_EQ(SQLCPoolAllocHandle(&sPool), SQL_SUCCESS);
        ASSERT_EQ(setText(sPool, ZEPHALON_CPOOL_UID, "before"), SQL_SUCCESS);
        // Raised only after "before" is stored, and the capture opens later still, so the log
        // holds the records of the tested set and not those of the preparation.
        ulnwTraceSet(ULNW_LOG_DEBUG);
        TraceCapture sTrace("high");
        const SQLRETURN sRc = sCase.mText ? setText(sPool, sCase.mAttribute, sCase.mValue)
                                          : SQLCPoolSetAttr(sPool, sCase.mAttribute, intValue(sCase.mNumber), 0);
        // Finished before the attribute is read back, so the reads add nothing to the text being
        // searched.
        const std::string sLog = sTrace.finish();
        ulnwTraceSet(ULNW_LOG_LEVEL_START);
        EXPECT_EQ(sRc, sCase.mRc);
        EXPECT_NE(sLog.find(sCase.mRecord), std::string::npos) << sLog;
        // Ids 13 and -1 have no attribute to read back, so their empty mReads is not compared.
        if (sCase.mAttribute >= 0 && sCase.mAttribute < ULNW_ATTR_COUNT) {
            // Integers are turned into decimal text so that one mReads field serves both kinds,
            // for example -7 as "-7".
            EXPECT_EQ(sCase.mText ? poolText(sPool, sCase.mAttribute)
                                  : std::to_string(poolInt(sPool, sCase.mAttribute)),
                      sCase.mReads);
        }
        EXPECT_EQ(SQLCPoolFreeHandle(sPool), SQL_SUCCESS);
    }
}

TEST_F(PoolAttribute, TextsAreMeasuredUpToTheirLength)
{
    // A given length is an upper bound: 8 keeps "hostname" of the longer literal, while in the
    // next set a NUL at index 2 ends the text before the 5 bytes are used up.
    ASSERT_EQ(SQLCPoolSetAttr(mPool, ZEPHALON_CPOOL_DSN, const_cast<char *>("hostname-and-more"), 8), SQL_SUCCESS);
    EXPECT_EQ(poolText(mPool, ZEPHALON_CPOOL_DSN), "hostname");
    ASSERT_EQ(SQLCPoolSetAttr(mPool, ZEPHALON_CPOOL_DSN, const_cast<char *>("ab\0cd"), 5), SQL_SUCCESS);
    EXPECT_EQ(poolText(mPool, ZEPHALON_CPOOL_DSN), "ab");
    EXPECT_EQ(SQLCPoolSetAttr(mPool, ZEPHALON_CPOOL_DSN, nullptr, SQL_NTS), SQL_ERROR);
    // A negative length other than SQL_NTS is refused. Neither this nor the null text disturbs the
    // stored "ab".
    EXPECT_EQ(SQLCPoolSetAttr(mPool, ZEPHALON_CPOOL_DSN, const_cast<char *>("x"), -7), SQL_ERROR);
    EXPECT_EQ(poolText(mPool, ZEPHALON_CPOOL_DSN), "ab");
}

TEST_F(PoolAttribute, ReadingNeedsRoomForTheTerminator)
{
    ASSERT_EQ(setText(mPool, ZEPHALON_CPOOL_DSN, "127.0.0.1"), SQL_SUCCESS);
    ASSERT_EQ(setText(mPool, ZEPHALON_CPOOL_PWD, "secret"), SQL_SUCCESS);
    struct Case {
        SQLINTEGER  mAttribute;
        SQLINTEGER  mBuffer;
        SQLRETURN   mRc;
        SQLINTEGER  mLength;  // -99: left untouched
        std::string mText;
    };
    const Case kCases[] = {
        {ZEPHALON_CPOOL_DSN, 9, SQL_ERROR, -99, ""},
        {ZEPHALON_CPOOL_DSN, 10, SQL_SUCCESS, 9, "127.0.0.1"},
        {ZEPHALON_CPOOL_PWD, 7, SQL_SUCCESS, 6, "secret"},
        {ZEPHALON_CPOOL_UID, 0, SQL_SUCCESS, 0, ""},
        {ZEPHALON_CPOOL_VALIDATE_QUERY_TEXT, 19, SQL_ERROR, -99, ""},
        {ZEPHALON_CPOOL_VALIDATE_QUERY_TEXT, 20, SQL_ERROR, 0, "SELECT 1+1 FROM DUA"},
        {ZEPHALON_CPOOL_VALIDATE_QUERY_TEXT, 21, SQL_SUCCESS, 20, "SELECT 1+1 FROM DUAL"},
    };
    for (const Case &sCase : kCases) {
        SCOPED_TRACE(std::to_string(sCase.mAttribute) + " into " + std::to_string(sCase.mBuffer));
        // One zeroed byte more than the call is told about keeps the string terminated when
        // nothing is written, and gives the size 0 case a real address.
        std::vector<char> sBuffer((size_t)sCase.mBuffer + 1, '\0');
        SQLINTEGER        sLength = -99;
        EXPECT_EQ(SQLCPoolGetAttr(mPool, sCase.mAttribute, sBuffer.data(), sCase.mBuffer, &sLength), sCase.mRc);
        EXPECT_EQ(sLength, sCase.mLength);
        EXPECT_EQ(std::string(sBuffer.data()), sCase.mText);
    }
    EXPECT_EQ(SQLCPoolGetAttr(mPool, ZEPHALON_CPOOL_DSN, nullptr, 100, nullptr), SQL_ERROR);
    int32_t sValue = 0;
    EXPECT_EQ(SQLCPoolGetAttr(mPool, 13, &sValue, 0, nullptr), SQL_ERROR);
}

TEST_F(PoolAttribute, TraceLevelIsOneForAllPools)
{
    SQLHDBCP sOther = nullptr;
    ASSERT_EQ(SQLCPoolAllocHandle(&sOther), SQL_SUCCESS);
    // Set on mPool, yet it is sOther's set below that gets traced at DEBUG, which shows the level
    // reaches every pool.
    ASSERT_EQ(SQLCPoolSetAttr(mPool, ZEPHALON_CPOOL_TRACELOG, intValue(5), 0), SQL_SUCCESS);
    EXPECT_EQ(gLogLevel.load(), 5);
    EXPECT_EQ(poolInt(sOther, ZEPHALON_CPOOL_TRACELOG), 0) << "each pool reads what was set on it";
    TraceCapture sTrace("high");
    ASSERT_EQ(setText(sOther, ZEPHALON_CPOOL_DSN, "other-host"), SQL_SUCCESS);
    const std::string sLog = sTrace.finish();
    EXPECT_NE(sLog.find("SQLCPoolSetAttr   | DEBUG DSN=other-host (-3)"), std::string::npos) << sLog;
    // The other pool can change the shared level as well, here from 5 to 0; TearDown puts the
    // starting level back.
    ASSERT_EQ(SQLCPoolSetAttr(sOther, ZEPHALON_CPOOL_TRACELOG, intValue(0), 0), SQL_SUCCESS);
    EXPECT_EQ(gLogLevel.load(), 0);
    EXPECT_EQ(SQLCPoolFreeHandle(sOther), SQL_SUCCESS);
}

} // namespace
