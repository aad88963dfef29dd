/* A first program over the client library: connect, create a table, insert rows with
 * bound parameters, then select them and print them. Any failure prints the diagnostic
 * records of the handle that failed and ends the program with status 1.
 *
 * Usage: fruit PORT [HOST]   (the server's port; HOST defaults to 127.0.0.1) */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zephcli.h"

static void printDiagnostics(SQLSMALLINT aType, SQLHANDLE aHandle)
{
    SQLSMALLINT sRecord;
    for (sRecord = 1;; sRecord++) {
        SQLCHAR     sState[SQL_SQLSTATE_SIZE + 1];
        SQLINTEGER  sNative = 0;
        SQLCHAR     sMessage[SQL_MAX_MESSAGE_LENGTH];
        SQLSMALLINT sLength = 0;
        if (!SQL_SUCCEEDED(SQLGetDiagRec(aType, aHandle, sRecord, sState, &sNative, sMessage, sizeof(sMessage),
                                         &sLength))) {
            break;
        }
        fprintf(stderr, "  [%s] (%d) %s\n", (char *)sState, (int)sNative, (char *)sMessage);
    }
}

/* Ends the program when aReturn is a failure. */
static void check(SQLRETURN aReturn, SQLSMALLINT aType, SQLHANDLE aHandle, const char *aWhat)
{
    if (aReturn == SQL_SUCCESS_WITH_INFO) {
        fprintf(stderr, "%s: warning\n", aWhat);
        printDiagnostics(aType, aHandle);
    } else if (aReturn != SQL_SUCCESS) {
        fprintf(stderr, "%s failed (%d)\n", aWhat, (int)aReturn);
        printDiagnostics(aType, aHandle);
        exit(1);
    }
}

int main(int aArgc, char **aArgv)
{
    static const struct {
        SQLINTEGER  mId;
        const char *mName;
        SQLINTEGER  mStock;
    } kFruit[] = {{1, "apple", 120}, {2, "banana", 75}, {3, "cherry", 300}, {4, "damson", 0}};

    SQLHENV  sEnv = SQL_NULL_HENV;
    SQLHDBC  sDbc = SQL_NULL_HDBC;
    SQLHSTMT sStmt = SQL_NULL_HSTMT;
    char     sConnect[256];
    size_t   i;

    if (aArgc < 2) {
        fprintf(stderr, "usage: %s PORT [HOST]\n", aArgv[0]);
        return 2;
    }
    snprintf(sConnect, sizeof(sConnect), "SERVER=%s;PORT_NO=%s;UID=sys;PWD=manager", aArgc > 2 ? aArgv[2] : "127.0.0.1",
             aArgv[1]);

    check(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &sEnv), SQL_HANDLE_ENV, sEnv, "SQLAllocHandle(ENV)");
    check(SQLSetEnvAttr(sEnv, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0), SQL_HANDLE_ENV, sEnv,
          "SQLSetEnvAttr");
    check(SQLAllocHandle(SQL_HANDLE_DBC, sEnv, &sDbc), SQL_HANDLE_ENV, sEnv, "SQLAllocHandle(DBC)");
    check(SQLDriverConnect(sDbc, NULL, (SQLCHAR *)sConnect, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT),
          SQL_HANDLE_DBC, sDbc, "SQLDriverConnect");
    printf("connected\n");
    check(SQLAllocHandle(SQL_HANDLE_STMT, sDbc, &sStmt), SQL_HANDLE_DBC, sDbc, "SQLAllocHandle(STMT)");

    check(SQLExecDirect(sStmt, (SQLCHAR *)"CREATE TABLE fruit (id INTEGER PRIMARY KEY, name VARCHAR(20), stock INTEGER)",
                        SQL_NTS),
          SQL_HANDLE_STMT, sStmt, "CREATE TABLE");
    printf("table created\n");

    /* One prepared INSERT, executed once per row with the bound buffers refilled. */
    {
        SQLINTEGER sId = 0;
        SQLCHAR    sName[21];
        SQLINTEGER sStock = 0;
        SQLLEN     sNameLength = SQL_NTS;
        SQLLEN     sStockIndicator = 0;
        SQLLEN     sRows = 0;
        check(SQLPrepare(sStmt, (SQLCHAR *)"INSERT INTO fruit (id, name, stock) VALUES (?, ?, ?)", SQL_NTS),
              SQL_HANDLE_STMT, sStmt, "SQLPrepare");
        check(SQLBindParameter(sStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &sId, 0, NULL),
              SQL_HANDLE_STMT, sStmt, "SQLBindParameter(1)");
        check(SQLBindParameter(sStmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, sName, sizeof(sName),
                               &sNameLength),
              SQL_HANDLE_STMT, sStmt, "SQLBindParameter(2)");
        check(SQLBindParameter(sStmt, 3, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &sStock, 0,
                               &sStockIndicator),
              SQL_HANDLE_STMT, sStmt, "SQLBindParameter(3)");
        for (i = 0; i < sizeof(kFruit) / sizeof(kFruit[0]); i++) {
            sId = kFruit[i].mId;
            snprintf((char *)sName, sizeof(sName), "%s", kFruit[i].mName);
            sStock = kFruit[i].mStock;
            sStockIndicator = sStock == 0 ? SQL_NULL_DATA : 0;  /* no stock count: NULL */
            check(SQLExecute(sStmt), SQL_HANDLE_STMT, sStmt, "SQLExecute(INSERT)");
            check(SQLRowCount(sStmt, &sRows), SQL_HANDLE_STMT, sStmt, "SQLRowCount");
            printf("inserted %s (%d row)\n", kFruit[i].mName, (int)sRows);
        }
        check(SQLFreeStmt(sStmt, SQL_RESET_PARAMS), SQL_HANDLE_STMT, sStmt, "SQLFreeStmt(RESET_PARAMS)");
    }

    /* Select them back: the column names from SQLDescribeCol, the values through bound
     * columns. */
    {
        SQLSMALLINT sColumns = 0;
        SQLSMALLINT c;
        SQLINTEGER  sId = 0;
        SQLCHAR     sName[21];
        SQLINTEGER  sStock = 0;
        SQLLEN      sIdIndicator = 0;
        SQLLEN      sNameIndicator = 0;
        SQLLEN      sStockIndicator = 0;
        SQLRETURN   sReturn;
        check(SQLExecDirect(sStmt, (SQLCHAR *)"SELECT id, name, stock FROM fruit ORDER BY id", SQL_NTS),
              SQL_HANDLE_STMT, sStmt, "SELECT");
        check(SQLNumResultCols(sStmt, &sColumns), SQL_HANDLE_STMT, sStmt, "SQLNumResultCols");
        for (c = 1; c <= sColumns; c++) {
            SQLCHAR     sColumn[64];
            SQLSMALLINT sLength = 0;
            SQLSMALLINT sType = 0;
            SQLULEN     sSize = 0;
            SQLSMALLINT sDigits = 0;
            SQLSMALLINT sNullable = 0;
            check(SQLDescribeCol(sStmt, (SQLUSMALLINT)c, sColumn, sizeof(sColumn), &sLength, &sType, &sSize,
                                 &sDigits, &sNullable),
                  SQL_HANDLE_STMT, sStmt, "SQLDescribeCol");
            printf(c < sColumns ? "%-8s " : "%s\n", (char *)sColumn);
        }
        check(SQLBindCol(sStmt, 1, SQL_C_SLONG, &sId, 0, &sIdIndicator), SQL_HANDLE_STMT, sStmt, "SQLBindCol(1)");
        check(SQLBindCol(sStmt, 2, SQL_C_CHAR, sName, sizeof(sName), &sNameIndicator), SQL_HANDLE_STMT, sStmt,
              "SQLBindCol(2)");
        check(SQLBindCol(sStmt, 3, SQL_C_SLONG, &sStock, 0, &sStockIndicator), SQL_HANDLE_STMT, sStmt,
              "SQLBindCol(3)");
        while ((sReturn = SQLFetch(sStmt)) != SQL_NO_DATA) {
            check(sReturn, SQL_HANDLE_STMT, sStmt, "SQLFetch");
            if (sStockIndicator == SQL_NULL_DATA) {
                printf("%-8d %-8s %s\n", (int)sId, (char *)sName, "NULL");
            } else {
                printf("%-8d %-8s %d\n", (int)sId, (char *)sName, (int)sStock);
            }
        }
        check(SQLCloseCursor(sStmt), SQL_HANDLE_STMT, sStmt, "SQLCloseCursor");
    }

    check(SQLFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_HANDLE_DBC, sDbc, "SQLFreeHandle(STMT)");
    check(SQLDisconnect(sDbc), SQL_HANDLE_DBC, sDbc, "SQLDisconnect");
    check(SQLFreeHandle(SQL_HANDLE_DBC, sDbc), SQL_HANDLE_ENV, sEnv, "SQLFreeHandle(DBC)");
    check(SQLFreeHandle(SQL_HANDLE_ENV, sEnv), SQL_HANDLE_ENV, SQL_NULL_HANDLE, "SQLFreeHandle(ENV)");
    printf("disconnected\n");
    return 0;
}
