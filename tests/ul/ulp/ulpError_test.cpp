// The runtime's errors: every code it raises against its row, the outcome codes of its
// own reports, and the reports of ODBC outcomes read from the driver's diagnostics.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ulp_test_server.h"

namespace {

using zeph::test::esqlConnect;
using zeph::test::esqlRun;

TEST(EsqlErrors, EveryRaisedCodeNamesItsRowAndNativeCode)
{
    ASSERT_EQ(gULPErrorFactoryRowCount, 94);
    int sRaised = 0;
#define ULP_CHECK(aName, aCode, aState, aMessage)                                                   \
    {                                                                                                \
        SCOPED_TRACE(#aName);                                                                        \
        ulnErrorMgr sError;                                                                          \
        if (strstr(aMessage, "<0%d>") != nullptr) {                                                  \
            ulpSetErrorCode(&sError, aCode, 7, "p");                                                 \
        } else {                                                                                     \
            ulpSetErrorCode(&sError, aCode, "p", 7);                                                 \
        }                                                                                            \
        EXPECT_EQ(ulpGetErrorCODE(&sError), (aCode) >> 12);                                          \
        EXPECT_STREQ(ulpGetErrorSTATE(&sError), aState);                                             \
        EXPECT_STREQ(gULPErrorFactory[(aCode) & 0xFFF].mErrorMsg, aMessage);                         \
        sRaised++;                                                                                   \
    }
#define ULP_SKIP(aState, aMessage)
    ULP_ERROR_LIST(ULP_CHECK, ULP_SKIP)
#undef ULP_CHECK
#undef ULP_SKIP
    EXPECT_EQ(sRaised, 40);

    ulnErrorMgr sError;
    ulpSetErrorCode(&sError, ULP_ERR_NO_CONN, "c1");
    EXPECT_STREQ(ulpGetErrorMSG(&sError), "The connection does not exist. (Name:c1)");
    ulpSetErrorCode(&sError, ULP_ERR_LATCH_READ, 42, "here.cpp");
    EXPECT_STREQ(ulpGetErrorMSG(&sError), "Latch read error. (here.cpp:42 )");
    ulpClearError(&sError);
    EXPECT_STREQ(ulpGetErrorSTATE(&sError), "00000");
    EXPECT_STREQ(ulpGetErrorMSG(&sError), "");
}

TEST(EsqlErrors, OutcomeCodesGiveSqlcodeAndSQLCODE)
{
    const struct {
        int32_t mOutcome;
        int32_t mSqlcode;  // SQLCODE
        int32_t mCaSqlcode;
    } sCases[] = {
        {0, 0, 0},           {1, 1, 1},           {100, 100, 100},         {-1, -1, -1},
        {-2, -2, -2},        {0x90002, -589826, -1}, {0x90011, -589841, -1}, {0x90021, -589857, -1},
        {0x90022, -589858, -1}, {0x51068, -331880, -1}, {-9999, 77, 55},
    };
    for (const auto &sCase : sCases) {
        SCOPED_TRACE(sCase.mOutcome);
        ulpSqlca sSqlca{};
        sSqlca.sqlcode = 55;
        sSqlca.sqlerrd2 = 9;
        int32_t sSqlcode = 77;
        char    sSqlstate[6] = "zzzz";
        ulpSetErrorInfo4PCOMP(&sSqlca, &sSqlcode, sSqlstate, "a message", sCase.mOutcome, "HY0001");
        EXPECT_EQ(sSqlcode, sCase.mSqlcode);
        EXPECT_EQ(sSqlca.sqlcode, sCase.mCaSqlcode);
        EXPECT_STREQ(sSqlstate, "HY000");
        EXPECT_STREQ(sSqlca.sqlerrm.sqlerrmc, "a message");
        EXPECT_EQ(sSqlca.sqlerrm.sqlerrml, 9);
        EXPECT_EQ(sSqlca.sqlerrd2, 0);
    }
    // No message, no state; a long message is cut, its length kept.
    ulpSqlca sSqlca{};
    int32_t  sSqlcode = 0;
    char     sSqlstate[6] = "zzzz";
    ulpSetErrorInfo4PCOMP(&sSqlca, &sSqlcode, sSqlstate, nullptr, -1, nullptr);
    EXPECT_STREQ(sSqlstate, "");
    EXPECT_EQ(sSqlca.sqlerrm.sqlerrml, 0);
    const std::string sLong(3000, 'm');
    ulpSetErrorInfo4PCOMP(&sSqlca, &sSqlcode, sSqlstate, sLong.c_str(), -1, nullptr);
    EXPECT_EQ(sSqlca.sqlerrm.sqlerrml, 3000);
    EXPECT_EQ(strlen(sSqlca.sqlerrm.sqlerrmc), 2047u);
}

class EsqlCliReports : public zeph::test::EsqlServerTest {};

// ODBC outcomes on a connected default connection: a driver error by its native code,
// no data, an invalid handle as a lost connection, rows processed of an execution.
TEST_F(EsqlCliReports, DriverOutcomesIntoTheResultAreas)
{
    ASSERT_EQ(esqlConnect(nullptr, "sys", "manager", text().c_str()).mSqlcode, 0);
    ulpConnNode *sConn = ulpLibConGetDefaultConn();
    ulpSqlca    *sSqlca = ulpGetSqlca();
    int32_t     *sSqlcode = ulpGetSqlcode();
    char        *sSqlstate = ulpGetSqlstate();
    auto         sExec = [&](const char *aSql) {
        return SQLExecDirect(sConn->mHstmt, reinterpret_cast<SQLCHAR *>(const_cast<char *>(aSql)), SQL_NTS);
    };

    SQLRETURN sRc = sExec("INSERT INTO nowhere VALUES (1)");
    ASSERT_EQ(sRc, SQL_ERROR);
    EXPECT_EQ(ulpSetErrorInfo4CLI(sConn, sConn->mHstmt, sRc, sSqlca, sSqlcode, sSqlstate, ULP_ERR_HANDLE_OTHER), 0);
    EXPECT_EQ(sSqlca->sqlcode, -1);
    EXPECT_LT(*sSqlcode, -1) << "minus the driver's native code";
    EXPECT_STREQ(sSqlstate, "42S02");
    EXPECT_GT(sSqlca->sqlerrm.sqlerrml, 0);

    sRc = sExec("INSERT INTO t VALUES (1)");
    ASSERT_EQ(sRc, SQL_SUCCESS);
    ASSERT_EQ(sExec("INSERT INTO t VALUES (2)"), SQL_SUCCESS);
    sRc = sExec("UPDATE t SET a = a + 10");
    EXPECT_EQ(ulpSetErrorInfo4CLI(sConn, sConn->mHstmt, sRc, sSqlca, sSqlcode, sSqlstate,
                                  ULP_ERR_HANDLE_ROWS_PROCESSED),
              0);
    EXPECT_EQ(*sSqlcode, 0);
    EXPECT_STREQ(sSqlca->sqlerrm.sqlerrmc, "Execute successfully");
    EXPECT_EQ(sSqlca->sqlerrd2, 2);

    ASSERT_EQ(sExec("SELECT a FROM t WHERE a < 0"), SQL_SUCCESS);
    sRc = SQLFetch(sConn->mHstmt);
    ASSERT_EQ(sRc, SQL_NO_DATA);
    (void)ulpSetErrorInfo4CLI(sConn, sConn->mHstmt, sRc, sSqlca, sSqlcode, sSqlstate, ULP_ERR_HANDLE_CONNECT_OR_FETCH);
    EXPECT_EQ(*sSqlcode, 100);
    EXPECT_EQ(sSqlca->sqlcode, 100);
    EXPECT_STREQ(sSqlstate, "02000");
    EXPECT_STREQ(sSqlca->sqlerrm.sqlerrmc, "Not found data");
    EXPECT_EQ(sSqlca->sqlerrd2, 0);
    (void)SQLFreeStmt(sConn->mHstmt, SQL_CLOSE);

    EXPECT_EQ(ulpSetErrorInfo4CLI(sConn, nullptr, SQL_INVALID_HANDLE, sSqlca, sSqlcode, sSqlstate,
                                  ULP_ERR_HANDLE_OTHER),
              -1);
    EXPECT_EQ(*sSqlcode, -2);
    EXPECT_STREQ(sSqlstate, "08003");
    EXPECT_STREQ(sSqlca->sqlerrm.sqlerrmc, "The connection does not exist. (Name:default connection)");

    char sBuffer[ULP_MSG_BUFFER_SIZE] = "before: ";
    ASSERT_EQ(sExec("SELECT nothing FROM nowhere"), SQL_ERROR);
    EXPECT_EQ(ulpGetConnErrorMsg(sConn, sBuffer), 0);
    EXPECT_GT(strlen(sBuffer), strlen("before: "));
    EXPECT_EQ(std::string(sBuffer).rfind("before: ", 0), 0u);
}

} // namespace
