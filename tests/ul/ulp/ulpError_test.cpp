// The runtime's errors: what a program reads after the runtime raises one, the outcome
// codes of its own reports, and the reports of ODBC outcomes read from the driver's
// diagnostics.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ulp_test_server.h"

namespace {

using zeph::test::esqlConnect;
using zeph::test::esqlRun;

// Errors as the runtime raises them, written by hand from the application's side: the
// SQLCODE, sqlca.sqlcode, SQLSTATE and message a program reads afterwards.
TEST(EsqlErrors, RaisedErrorsAsTheProgramSeesThem)
{
    // Each row pairs one raising call with the four things a program can read afterwards. The two
    // codes are kept apart because they can differ: outcome 0x90002 is 589826, so SQLCODE becomes
    // -589826 while sqlca.sqlcode is only -1. The lambdas capture nothing, which is what lets them
    // convert to the plain function pointer.
    struct Case {
        const char *mUse;
        void (*mRaise)(ulpSqlStatement *aStmt);  // as the runtime's handler raises it
        int32_t     mSqlcode;                    // SQLCODE
        int32_t     mCaSqlcode;
        const char *mSqlstate;
        const char *mMessage;
    } const sCases[] = {
        {"DISCONNECT of a connection never made",
         [](ulpSqlStatement *aStmt) { ulpReportError(aStmt, ULP_OUTCOME_INVALID_HANDLE, true, ULP_ERR_NO_CONN, "c1"); },
         -2, -2, "08003", "The connection does not exist. (Name:c1)"},
        {"a second CONNECT of the default connection",
         [](ulpSqlStatement *aStmt) {
             // The default connection has no name given by the program, so the constant supplies
             // the text that the message shows in its place.
             ulpReportError(aStmt, ULP_OUTCOME_CONN_EXISTS, true, ULP_ERR_CONN_EXISTS, ULP_DEFAULT_CONN_NAME);
         },
         -589826, -1, "HY000", "The connection already exists. (Name:default connection)"},
        {"CONNECT under a name over 50 characters",
         [](ulpSqlStatement *aStmt) {
             // The report only inserts the name and does not measure it: three characters are
             // enough here to get the message about the limit of 50.
             ulpReportError(aStmt, ULP_OUTCOME_CONN_NAME_TOO_LONG, true, ULP_ERR_CONN_NAME_TOO_LONG, "c51");
         },
         -589841, -1, "307L0", "Connection name [c51] is too long. (max length is 50)"},
        {"EXECUTE of a name never prepared",
         [](ulpSqlStatement *aStmt) { ulpReportError(aStmt, ULP_OUTCOME_NO_STMT, true, ULP_ERR_NO_STMT, "s1"); },
         -589858, -1, "HY000", "The statement does not exist. (Name:s1)"},
        {"OPEN of a cursor never declared",
         [](ulpSqlStatement *aStmt) { ulpReportError(aStmt, ULP_OUTCOME_NO_CURSOR, true, ULP_ERR_NO_CURSOR, "k1"); },
         -589857, -1, "HY000", "The cursor does not exist. (Name:k1)"},
        {"DESCRIBE into an SQLDA of too few elements",
         [](ulpSqlStatement *aStmt) { ulpReportError(aStmt, ULP_OUTCOME_NO_STMT, true, ULP_ERR_SQLDA_N_SELECT, 2); },
         -589858, -1, "HY000", "SQLDA.N is too small: 2"},
        {"FETCH from a cursor declared but not opened",
         [](ulpSqlStatement *aStmt) { ulpReportError(aStmt, ULP_OUTCOME_ERROR, true, ULP_ERR_CURSOR_NOT_OPEN); },
         -1, -1, "HY010", "The cursor must be opened to fetch rows."},
        {"DECLARE CURSOR on a statement declared but not prepared",
         [](ulpSqlStatement *aStmt) {
             // With the general outcome SQLCODE stays -1, and the SQLSTATE comes from the error
             // row: HY000 here, HY010 for the unopened cursor above. In this table, the rows that
             // pass false as the flag are the ones that leave SQLSTATE empty.
             ulpReportError(aStmt, ULP_OUTCOME_ERROR, true, ULP_ERR_STMT_NOT_PREPARED, "s1");
         },
         -1, -1, "HY000", "The statement must be prepared for execution. (Name:s1)"},
        {"an input indicator of -4",
         [](ulpSqlStatement *aStmt) { ulpReportError(aStmt, ULP_OUTCOME_ERROR, false, ULP_ERR_INVALID_INDICATOR, -4); },
         -1, -1, "", "Invalid indicator: -4"},
        {"SELECT INTO that finds a second row",
         [](ulpSqlStatement *aStmt) { ulpReportOwnError(aStmt, false, ULP_ERR_TOO_MANY_ROWS); },
         -331880, -1, "", "Too many rows returned."},
        {"a statement text of blanks only",
         [](ulpSqlStatement *aStmt) { ulpReportOwnError(aStmt, true, ULP_ERR_EMPTY_QUERY); },
         -331902, -1, "42000", "The statement text is empty."},
        {"FOR with a count of 0",
         [](ulpSqlStatement *aStmt) { ulpReportOwnError(aStmt, true, ULP_ERR_FOR_ZERO); },
         -331888, -1, "HY000", "A FOR clause must execute at least once."},
        {"a procedure array of float elements for a double host array",
         [](ulpSqlStatement *aStmt) { ulpReportOwnError(aStmt, true, ULP_ERR_PSM_TYPE_MISMATCH); },
         -331900, -1, "07006", "The qirn type and psm array type do not match."},
        {"a statement node that cannot be allocated",
         [](ulpSqlStatement *aStmt) { ulpReportOwnError(aStmt, true, ULP_ERR_MEMORY_ALLOC_AT, "ulpLibStNewNode"); },
         -331892, -1, "113H0", "Memory allocation error. ulpLibStNewNode."},
    };
    for (const Case &sCase : sCases) {
        SCOPED_TRACE(sCase.mUse);
        // A new statement for each row, so that nothing set by one report is carried into the
        // next.
        zeph::test::EsqlStatement sStmt(S_DirectSEL);
        *ulpGetSqlcode() = 77;
        // 77 and 55 are values no row expects, so a report that leaves either code unwritten fails
        // the checks below.
        ulpGetSqlca()->sqlcode = 55;
        sCase.mRaise(&sStmt.record());
        EXPECT_EQ(*ulpGetSqlcode(), sCase.mSqlcode);
        EXPECT_EQ(ulpGetSqlca()->sqlcode, sCase.mCaSqlcode);
        EXPECT_STREQ(ulpGetSqlstate(), sCase.mSqlstate);
        EXPECT_STREQ(ulpGetSqlca()->sqlerrm.sqlerrmc, sCase.mMessage);
        // The length counts the characters of the message without its terminator.
        EXPECT_EQ(ulpGetSqlca()->sqlerrm.sqlerrml, (int16_t)strlen(sCase.mMessage));
    }
}

// The runtime's own stops print "[ERR-<number> : <message>]": the number is the code
// without its row, and a latch row takes the line before the file.
TEST(EsqlErrors, ErrorRecordsOfTheRuntime)
{
    // One record is used for the whole test, so the second error must fully replace the code,
    // state and message of the first.
    ulnErrorMgr sError;
    ulpSetErrorCode(&sError, ULP_ERR_NO_CONN, "c1");
    EXPECT_EQ(ulpGetErrorCODE(&sError), 0x5105Au);
    EXPECT_STREQ(ulpGetErrorSTATE(&sError), "08003");
    EXPECT_STREQ(ulpGetErrorMSG(&sError), "The connection does not exist. (Name:c1)");
    ulpSetErrorCode(&sError, ULP_ERR_LATCH_READ, 42, "here.cpp");
    EXPECT_EQ(ulpGetErrorCODE(&sError), 0x51006u);
    EXPECT_STREQ(ulpGetErrorSTATE(&sError), "107H0");
    EXPECT_STREQ(ulpGetErrorMSG(&sError), "Latch read error. (here.cpp:42 )");
    // Clearing leaves the state of success and an empty message, not the texts of the latch error.
    ulpClearError(&sError);
    EXPECT_STREQ(ulpGetErrorSTATE(&sError), "00000");
    EXPECT_STREQ(ulpGetErrorMSG(&sError), "");
}

TEST(EsqlErrors, OutcomeCodesGiveSqlcodeAndSQLCODE)
{
    // 0, 1, 100, -1 and -2 go into both codes unchanged. The large positive outcomes are negated
    // for SQLCODE and become -1 in sqlca.sqlcode: 0x51068 is 331880, giving -331880 and -1. The
    // sign alone does not decide this, since 1 and 100 stay positive. The outcome -9999 leaves
    // both codes as they were, hence 77 and 55, the values set before the call.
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
        // The state passed in has six characters, but the area holds five and a terminator, so
        // "HY0001" must arrive as "HY000".
        ulpSetErrorInfo4PCOMP(&sSqlca, &sSqlcode, sSqlstate, "a message", sCase.mOutcome, "HY0001");
        EXPECT_EQ(sSqlcode, sCase.mSqlcode);
        EXPECT_EQ(sSqlca.sqlcode, sCase.mCaSqlcode);
        EXPECT_STREQ(sSqlstate, "HY000");
        EXPECT_STREQ(sSqlca.sqlerrm.sqlerrmc, "a message");
        EXPECT_EQ(sSqlca.sqlerrm.sqlerrml, 9);
        // The row count left by an earlier statement, 9 here, is reset by the report.
        EXPECT_EQ(sSqlca.sqlerrd2, 0);
    }
    // No message, no state; a long message is cut, its length kept.
    ulpSqlca sSqlca{};
    int32_t  sSqlcode = 0;
    char     sSqlstate[6] = "zzzz";
    // A null state must empty the old "zzzz", so that a program does not read the state of an
    // earlier error.
    ulpSetErrorInfo4PCOMP(&sSqlca, &sSqlcode, sSqlstate, nullptr, -1, nullptr);
    EXPECT_STREQ(sSqlstate, "");
    EXPECT_EQ(sSqlca.sqlerrm.sqlerrml, 0);
    const std::string sLong(3000, 'm');
    ulpSetErrorInfo4PCOMP(&sSqlca, &sSqlcode, sSqlstate, sLong.c_str(), -1, nullptr);
    // The length can exceed the stored text: 3000 is reported while 2047 characters are kept. It
    // must not be used as the number of bytes to read from the message.
    EXPECT_EQ(sSqlca.sqlerrm.sqlerrml, 3000);
    EXPECT_EQ(strlen(sSqlca.sqlerrm.sqlerrmc), 2047u);
}

class EsqlCliReports : public zeph::test::EsqlServerTest {};

// ODBC outcomes on a connected default connection: a driver error by its native code,
// no data, an invalid handle as a lost connection, rows processed of an execution.
TEST_F(EsqlCliReports, DriverOutcomesIntoTheResultAreas)
{
    // The null name makes this the default connection, which the lookup on the next line relies
    // on.
    ASSERT_EQ(esqlConnect(nullptr, "sys", "manager", text().c_str()).mSqlcode, 0);
    ulpConnNode *sConn = ulpLibConGetDefaultConn();
    // The result areas are fetched once, and each report below overwrites them, so the checks must
    // follow their own report directly.
    ulpSqlca    *sSqlca = ulpGetSqlca();
    int32_t     *sSqlcode = ulpGetSqlcode();
    char        *sSqlstate = ulpGetSqlstate();
    // Statements go straight to the driver on the connection's own handle, bypassing the runtime's
    // reports. The outcome and diagnostics stay on that handle until a report is called for it.
    auto         sExec = [&](const char *aSql) {
        return SQLExecDirect(sConn->mHstmt, reinterpret_cast<SQLCHAR *>(const_cast<char *>(aSql)), SQL_NTS);
    };

    SQLRETURN sRc = sExec("INSERT INTO nowhere VALUES (1)");
    ASSERT_EQ(sRc, SQL_ERROR);
    // The return value tells whether the report could be made, not how the statement ended: it is
    // 0 although the insert failed.
    EXPECT_EQ(ulpSetErrorInfo4CLI(sConn, sConn->mHstmt, sRc, sSqlca, sSqlcode, sSqlstate, ULP_ERR_HANDLE_OTHER), 0);
    EXPECT_EQ(sSqlca->sqlcode, -1);
    EXPECT_LT(*sSqlcode, -1) << "minus the driver's native code";
    EXPECT_STREQ(sSqlstate, "42S02");
    EXPECT_GT(sSqlca->sqlerrm.sqlerrml, 0);

    // Two rows are needed so that the update below has a count that differs from 0 and 1.
    sRc = sExec("INSERT INTO t VALUES (1)");
    ASSERT_EQ(sRc, SQL_SUCCESS);
    ASSERT_EQ(sExec("INSERT INTO t VALUES (2)"), SQL_SUCCESS);
    sRc = sExec("UPDATE t SET a = a + 10");
    // This kind of report also stores the rows processed: the update changes 1 and 2 into 11 and
    // 12, so sqlerrd2 is 2.
    EXPECT_EQ(ulpSetErrorInfo4CLI(sConn, sConn->mHstmt, sRc, sSqlca, sSqlcode, sSqlstate,
                                  ULP_ERR_HANDLE_ROWS_PROCESSED),
              0);
    EXPECT_EQ(*sSqlcode, 0);
    EXPECT_STREQ(sSqlca->sqlerrm.sqlerrmc, "Execute successfully");
    EXPECT_EQ(sSqlca->sqlerrd2, 2);

    // A query without matching rows still succeeds, and only the fetch returns SQL_NO_DATA. The
    // cursor it opens must be closed before the handle can execute again.
    ASSERT_EQ(sExec("SELECT a FROM t WHERE a < 0"), SQL_SUCCESS);
    sRc = SQLFetch(sConn->mHstmt);
    ASSERT_EQ(sRc, SQL_NO_DATA);
    (void)ulpSetErrorInfo4CLI(sConn, sConn->mHstmt, sRc, sSqlca, sSqlcode, sSqlstate, ULP_ERR_HANDLE_CONNECT_OR_FETCH);
    EXPECT_EQ(*sSqlcode, 100);
    EXPECT_EQ(sSqlca->sqlcode, 100);
    EXPECT_STREQ(sSqlstate, "02000");
    EXPECT_STREQ(sSqlca->sqlerrm.sqlerrmc, "Not found data");
    // The 2 left by the update must not survive a fetch that found nothing.
    EXPECT_EQ(sSqlca->sqlerrd2, 0);
    (void)SQLFreeStmt(sConn->mHstmt, SQL_CLOSE);

    // There is no handle to read diagnostics from, so the message is built from the connection's
    // name and the return value is -1. The connection itself stays open and is used again below.
    EXPECT_EQ(ulpSetErrorInfo4CLI(sConn, nullptr, SQL_INVALID_HANDLE, sSqlca, sSqlcode, sSqlstate,
                                  ULP_ERR_HANDLE_OTHER),
              -1);
    EXPECT_EQ(*sSqlcode, -2);
    EXPECT_STREQ(sSqlstate, "08003");
    EXPECT_STREQ(sSqlca->sqlerrm.sqlerrmc, "The connection does not exist. (Name:default connection)");

    // The buffer must hold a terminated string on entry, because the driver's message is added
    // behind the text already there.
    char sBuffer[ULP_MSG_BUFFER_SIZE] = "before: ";
    // A fresh failure puts a diagnostic on the handle for the next call to read.
    ASSERT_EQ(sExec("SELECT nothing FROM nowhere"), SQL_ERROR);
    EXPECT_EQ(ulpGetConnErrorMsg(sConn, sBuffer), 0);
    EXPECT_GT(strlen(sBuffer), strlen("before: "));
    // Searching backwards from position 0 can match only at the start, so this proves the earlier
    // text was kept in front.
    EXPECT_EQ(std::string(sBuffer).rfind("before: ", 0), 0u);
}

} // namespace
