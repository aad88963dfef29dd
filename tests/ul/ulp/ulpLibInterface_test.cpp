// The runtime's entry and interface: a raw record filled by byte offsets from C, the
// dispatch of every kind, the stop on an unknown kind, the thread mode switch, and the
// helpers generated code calls directly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "ulp_test_server.h"

extern "C" void ulpRawConnectDisconnect(const char *aUser, const char *aPassword, const char *aText,
                                        int32_t aCodes[4]);

namespace {

using zeph::test::esqlRun;
using zeph::test::EsqlResult;
using zeph::test::EsqlStatement;

class EsqlEntry : public zeph::test::EsqlServerTest {};

TEST_F(EsqlEntry, ARawRecordFromCConnectsAndDisconnects)
{
    int32_t sCodes[4] = {7, 7, 7, 7};
    ulpRawConnectDisconnect("sys", "manager", text().c_str(), sCodes);
    EXPECT_EQ(sCodes[0], 0) << ulpGetSqlca()->sqlerrm.sqlerrmc;
    EXPECT_EQ(sCodes[1], 0);
    EXPECT_EQ(sCodes[2], 0);
    EXPECT_EQ(sCodes[3], 0);
    EXPECT_EQ(countInLog("ConnectEx"), 1u);
    EXPECT_EQ(countInLog("Disconnect"), 1u);
}

// Every kind reaches a handler: the connection-level ones find no default connection,
// the ones still to be built refuse their statement, BATCH answers as it always will.
TEST_F(EsqlEntry, EveryKindHasItsHandler)
{
    for (uint32_t sKind = 1; sKind < ULP_STMT_TYPE_COUNT; sKind++) {
        SCOPED_TRACE(sKind);
        if (sKind == S_Connect) {
            continue;
        }
        EsqlResult sResult = esqlRun(sKind);
        if (sKind == S_Batch) {
            EXPECT_EQ(sResult.mSqlcode, 1);
            EXPECT_EQ(sResult.mMessage, "BATCH not supported");
            EXPECT_EQ(sResult.mSqlstate, "00000");
        } else {
            EXPECT_LT(sResult.mSqlcode, 0);
            EXPECT_EQ(sResult.mReturn, -1);
        }
    }
}

// No server: the child a death test starts runs the test again from the top, and a
// server it started would leave its database directory behind when the child dies.
TEST(EsqlEntryAlone, AnUnknownKindStopsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // other tests' threads may linger
    EXPECT_DEATH(esqlRun(ULP_STMT_TYPE_COUNT), "\\[ERR-5104A : Unknown embedded SQL statement type\\.\\]");
    EXPECT_DEATH(esqlRun(1000), "Unknown embedded SQL statement type");
}

// Kind 0 sets the multithread byte both ways; a record's flag only switches it on.
TEST_F(EsqlEntry, ThreadModeSwitch)
{
    EXPECT_EQ(esqlRun(S_SetOptThread, nullptr, 1).mReturn, 0);
    EXPECT_TRUE(ulpIsMultiThread());
    EXPECT_EQ(esqlRun(S_SetOptThread, nullptr, 0).mReturn, 0);
    EXPECT_FALSE(ulpIsMultiThread());
    EsqlStatement sFlagged(S_AutoCommit);
    (void)sFlagged.multithread().run();
    EXPECT_TRUE(ulpIsMultiThread());
    (void)esqlRun(S_AutoCommit);
    EXPECT_TRUE(ulpIsMultiThread()) << "a record without the flag does not switch back";
    (void)esqlRun(S_SetOptThread, nullptr, 0);
}

TEST(EsqlHelpers, NullSentinels)
{
    short   sShort = -32768, sShortValue = -32767;
    int     sInt = INT32_MIN, sIntValue = 0;
    int64_t sLong = INT64_MIN, sLongValue = INT64_MAX;
    EXPECT_TRUE(ulpShortIsNull(&sShort));
    EXPECT_FALSE(ulpShortIsNull(&sShortValue));
    EXPECT_TRUE(ulpIntIsNull(&sInt));
    EXPECT_FALSE(ulpIntIsNull(&sIntValue));
    EXPECT_TRUE(ulpLongIsNull(&sLong));
    EXPECT_FALSE(ulpLongIsNull(&sLongValue));
    for (float sFloat : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_TRUE(ulpFloatIsNull(&sFloat)) << sFloat;
    }
    float sMax = std::numeric_limits<float>::max();
    EXPECT_FALSE(ulpFloatIsNull(&sMax));
    for (double sDouble : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_TRUE(ulpDoubleIsNull(&sDouble)) << sDouble;
    }
    double sSmall = -1e-300;
    EXPECT_FALSE(ulpDoubleIsNull(&sSmall));
}

TEST(EsqlHelpers, NumericStructures)
{
    const struct {
        int8_t  mScale;
        uint8_t mSign;
        int64_t mMagnitude;
        int64_t mLong;
        double  mDouble;
    } sCases[] = {
        {0, 1, 12345, 12345, 12345.0}, {2, 1, 12345, 12345, 123.45}, {2, 0, 12345, 12345, -123.45},
        {-3, 1, 7, 7, 7000.0},
    };
    for (const auto &sCase : sCases) {
        ulpNumericStruct sNumeric{};
        sNumeric.scale = sCase.mScale;
        sNumeric.sign = sCase.mSign;
        memcpy(sNumeric.val, &sCase.mMagnitude, 8);
        EXPECT_EQ(ulpNumericToLong(&sNumeric), sCase.mLong) << "the magnitude, whatever the sign";
        EXPECT_DOUBLE_EQ(ulpNumericToDouble(&sNumeric), sCase.mDouble);
    }
}

TEST(EsqlHelpers, SqldaOptionsAndAlignment)
{
    SQLDA *sSqlda = SQLSQLDAAlloc(3);
    ASSERT_NE(sSqlda, nullptr);
    EXPECT_EQ(sSqlda->N, 0);
    EXPECT_EQ(sSqlda->F, 0);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(sSqlda->V[i], nullptr);
        EXPECT_EQ(sSqlda->L[i], 0);
        EXPECT_EQ(sSqlda->T[i], 0);
        EXPECT_EQ(sSqlda->I[i], nullptr);
    }
    SQLSQLDAFree(sSqlda);
    SQLSQLDAFree(SQLSQLDAAlloc(0));

    EsqlStatement sStmt(S_DirectDML);
    EXPECT_EQ(ulpGetStmtOption(&sStmt.record(), ULP_OPT_STMT_CACHE), 0) << "no block: every option 0";
    sStmt.options({0, 0, 1});  // what halvex and dremot store
    EXPECT_EQ(ulpGetStmtOption(&sStmt.record(), ULP_OPT_NOT_NULL_PAD), 0);
    EXPECT_EQ(ulpGetStmtOption(&sStmt.record(), ULP_OPT_STMT_CACHE), 1);

    EXPECT_EQ(ulpAlign(13, 8), 16u);
    EXPECT_EQ(ulpAlign(16, 8), 16u);
}

} // namespace
