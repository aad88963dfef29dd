/* A program written the ODBC 2 way (HENV, HDBC and HSTMT, SQLAllocEnv, SQLSetStmtOption,
 * SQLExtendedFetch, SQLError, SQLTransact) that asks the driver to fetch a few rows per
 * request with its own statement attribute ZEPHALON_PREFETCH_ROWS.
 * It plants a small orchard, then reads it back in rowsets of three rows while the
 * driver fetches two rows at a time. Any failure prints the pending errors and ends the
 * program with status 1.
 *
 * Usage: orchard PORT [HOST]   (the server's port; HOST defaults to 127.0.0.1) */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zephcli.h"

#define ROWSET_SIZE   3
#define PREFETCH_ROWS 2

static HENV  gEnv = SQL_NULL_HENV;
static HDBC  gDbc = SQL_NULL_HDBC;
static HSTMT gStmt = SQL_NULL_HSTMT;

/* Ends the program when aReturn is a failure, after printing what SQLError holds. */
static void check(RETCODE aReturn, const char *aWhat)
{
    UCHAR  sState[SQL_SQLSTATE_SIZE + 1];
    SDWORD sNative = 0;
    UCHAR  sMessage[SQL_MAX_MESSAGE_LENGTH];
    SWORD  sLength = 0;
    if (aReturn == SQL_SUCCESS) {
        return;
    }
    fprintf(stderr, "%s: %s (%d)\n", aWhat, aReturn == SQL_SUCCESS_WITH_INFO ? "warning" : "failed", (int)aReturn);
    while (SQLError(gEnv, gDbc, gStmt, sState, &sNative, sMessage, sizeof(sMessage), &sLength) == SQL_SUCCESS) {
        fprintf(stderr, "  [%s] (%d) %s\n", (char *)sState, (int)sNative, (char *)sMessage);
    }
    if (aReturn != SQL_SUCCESS_WITH_INFO) {
        exit(1);
    }
}

static void plant(void)
{
    static const struct {
        SDWORD      mRow;
        const char *mTree;
    } kTrees[] = {{1, "apple"}, {2, "pear"}, {3, "plum"}, {4, "quince"}, {5, "medlar"}, {6, "cherry"}, {7, "fig"}};
    SDWORD sRow = 0;
    UCHAR  sTree[16];
    SQLLEN sTreeLength = SQL_NTS;
    size_t i;

    check(SQLExecDirect(gStmt, (UCHAR *)"CREATE TABLE orchard (row_no INTEGER PRIMARY KEY, tree VARCHAR(15))",
                        SQL_NTS),
          "CREATE TABLE");
    check(SQLPrepare(gStmt, (UCHAR *)"INSERT INTO orchard (row_no, tree) VALUES (?, ?)", SQL_NTS), "SQLPrepare");
    check(SQLBindParameter(gStmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &sRow, 0, NULL),
          "SQLBindParameter(1)");
    check(SQLBindParameter(gStmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 15, 0, sTree, sizeof(sTree),
                           &sTreeLength),
          "SQLBindParameter(2)");
    for (i = 0; i < sizeof(kTrees) / sizeof(kTrees[0]); i++) {
        sRow = kTrees[i].mRow;
        snprintf((char *)sTree, sizeof(sTree), "%s", kTrees[i].mTree);
        check(SQLExecute(gStmt), "SQLExecute(INSERT)");
    }
    check(SQLTransact(gEnv, gDbc, SQL_COMMIT), "SQLTransact");
    check(SQLFreeStmt(gStmt, SQL_RESET_PARAMS), "SQLFreeStmt(SQL_RESET_PARAMS)");
    printf("planted %d trees\n", (int)(sizeof(kTrees) / sizeof(kTrees[0])));
}

static void walk(void)
{
    SDWORD sRows[ROWSET_SIZE];
    UCHAR  sTrees[ROWSET_SIZE][16];
    SQLLEN sRowIndicators[ROWSET_SIZE];
    SQLLEN sTreeIndicators[ROWSET_SIZE];
    UWORD  sStatus[ROWSET_SIZE];
    SQLULEN sFetched = 0;
    UDWORD sPrefetch = 0;
    int    sRowset = 0;
    RETCODE sReturn;
    SQLULEN r;

    /* The driver's own attribute, set and read through the ODBC 2 option calls. */
    check(SQLSetStmtOption(gStmt, ZEPHALON_PREFETCH_ROWS, PREFETCH_ROWS), "SQLSetStmtOption(ZEPHALON_PREFETCH_ROWS)");
    check(SQLGetStmtOption(gStmt, ZEPHALON_PREFETCH_ROWS, &sPrefetch), "SQLGetStmtOption(ZEPHALON_PREFETCH_ROWS)");
    printf("prefetch %u rows per request\n", (unsigned)sPrefetch);
    check(SQLSetStmtOption(gStmt, SQL_ROWSET_SIZE, ROWSET_SIZE), "SQLSetStmtOption(SQL_ROWSET_SIZE)");

    /* Column-wise binding: each column into an array of ROWSET_SIZE values. */
    check(SQLBindCol(gStmt, 1, SQL_C_LONG, sRows, sizeof(sRows[0]), sRowIndicators), "SQLBindCol(1)");
    check(SQLBindCol(gStmt, 2, SQL_C_CHAR, sTrees, sizeof(sTrees[0]), sTreeIndicators), "SQLBindCol(2)");
    check(SQLExecDirect(gStmt, (UCHAR *)"SELECT row_no, tree FROM orchard ORDER BY row_no", SQL_NTS), "SELECT");
    while ((sReturn = SQLExtendedFetch(gStmt, SQL_FETCH_NEXT, 0, &sFetched, sStatus)) != SQL_NO_DATA_FOUND) {
        check(sReturn, "SQLExtendedFetch");
        printf("rowset %d:", ++sRowset);
        for (r = 0; r < sFetched; r++) {
            if (sStatus[r] == SQL_ROW_SUCCESS) {
                printf(" %d=%s", (int)sRows[r], (char *)sTrees[r]);
            }
        }
        printf("\n");
    }
    check(SQLFreeStmt(gStmt, SQL_CLOSE), "SQLFreeStmt(SQL_CLOSE)");
}

int main(int aArgc, char **aArgv)
{
    char sConnect[256];
    SWORD sOutLength = 0;

    if (aArgc < 2) {
        fprintf(stderr, "usage: %s PORT [HOST]\n", aArgv[0]);
        return 2;
    }
    snprintf(sConnect, sizeof(sConnect), "SERVER=%s;PORT_NO=%s;UID=sys;PWD=manager", aArgc > 2 ? aArgv[2] : "127.0.0.1",
             aArgv[1]);

    check(SQLAllocEnv(&gEnv), "SQLAllocEnv");
    check(SQLAllocConnect(gEnv, &gDbc), "SQLAllocConnect");
    check(SQLSetConnectOption(gDbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF), "SQLSetConnectOption(SQL_AUTOCOMMIT)");
    check(SQLDriverConnect(gDbc, (HWND)NULL, (UCHAR *)sConnect, SQL_NTS, NULL, 0, &sOutLength, SQL_DRIVER_NOPROMPT),
          "SQLDriverConnect");
    check(SQLAllocStmt(gDbc, &gStmt), "SQLAllocStmt");
    printf("connected\n");

    plant();
    walk();

    check(SQLFreeStmt(gStmt, SQL_DROP), "SQLFreeStmt(SQL_DROP)");
    gStmt = SQL_NULL_HSTMT;
    check(SQLDisconnect(gDbc), "SQLDisconnect");
    check(SQLFreeConnect(gDbc), "SQLFreeConnect");
    gDbc = SQL_NULL_HDBC;
    check(SQLFreeEnv(gEnv), "SQLFreeEnv");
    printf("disconnected\n");
    return 0;
}
