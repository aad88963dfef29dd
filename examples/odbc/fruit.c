/* A first ODBC program: connect, add a row with bound parameters (after removing the
 * row an earlier run added), print every row of the table fruit (examples/fruit.sql),
 * disconnect. A call that fails prints the
 * handle's diagnostic records and ends the program with status 1.
 *
 * Usage: fruit CONNECTION-STRING, or fruit alone with the string in ZEPH_CONNECT,
 * e.g. fruit "SERVER=127.0.0.1;PORT_NO=20300;UID=sys;PWD=manager" */
#include <stdio.h>
#include <stdlib.h>

#include "zephcli.h"

static void check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const char *call)
{
    SQLCHAR     state[SQL_SQLSTATE_SIZE + 1], message[SQL_MAX_MESSAGE_LENGTH];
    SQLINTEGER  native;
    SQLSMALLINT i, length;

    if (SQL_SUCCEEDED(rc))
        return;
    fprintf(stderr, "%s failed\n", call);
    for (i = 1; SQL_SUCCEEDED(SQLGetDiagRec(type, handle, i, state, &native, message, sizeof(message), &length)); i++)
        fprintf(stderr, "  [%s] %d %s\n", (char *)state, (int)native, (char *)message);
    exit(1);
}

int main(int argc, char **argv)
{
    const char *connect = argc > 1 ? argv[1] : getenv("ZEPH_CONNECT");
    SQLHENV     env = SQL_NULL_HENV;
    SQLHDBC     dbc = SQL_NULL_HDBC;
    SQLHSTMT    stmt = SQL_NULL_HSTMT;
    SQLINTEGER  id = 4, stock = 0;
    SQLCHAR     name[21] = "damson";
    SQLLEN      nameLength = SQL_NTS, stockLength = SQL_NULL_DATA; /* no stock count yet: NULL */
    SQLRETURN   rc;

    if (connect == NULL) {
        fprintf(stderr, "usage: fruit CONNECTION-STRING (or set ZEPH_CONNECT)\n");
        return 2;
    }
    check(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_HANDLE_ENV, env, "SQLAllocHandle");
    check(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0), SQL_HANDLE_ENV, env,
          "SQLSetEnvAttr");
    check(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_HANDLE_ENV, env, "SQLAllocHandle");
    check(SQLDriverConnect(dbc, NULL, (SQLCHAR *)connect, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT),
          SQL_HANDLE_DBC, dbc, "SQLDriverConnect");
    check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_HANDLE_DBC, dbc, "SQLAllocHandle");

    /* Autocommit is on: each statement is committed when SQLExecDirect returns. The row
     * of an earlier run goes first, so the program runs again and again on one server;
     * a DELETE that finds no row returns SQL_NO_DATA. */
    check(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, NULL),
          SQL_HANDLE_STMT, stmt, "SQLBindParameter");
    rc = SQLExecDirect(stmt, (SQLCHAR *)"DELETE FROM fruit WHERE id = ?", SQL_NTS);
    if (rc != SQL_NO_DATA)
        check(rc, SQL_HANDLE_STMT, stmt, "DELETE");
    check(SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, name, sizeof(name),
                           &nameLength),
          SQL_HANDLE_STMT, stmt, "SQLBindParameter");
    check(SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &stock, 0, &stockLength),
          SQL_HANDLE_STMT, stmt, "SQLBindParameter");
    check(SQLExecDirect(stmt, (SQLCHAR *)"INSERT INTO fruit (id, name, stock) VALUES (?, ?, ?)", SQL_NTS),
          SQL_HANDLE_STMT, stmt, "INSERT");
    check(SQLFreeStmt(stmt, SQL_RESET_PARAMS), SQL_HANDLE_STMT, stmt, "SQLFreeStmt");

    check(SQLExecDirect(stmt, (SQLCHAR *)"SELECT id, name, stock FROM fruit ORDER BY id", SQL_NTS),
          SQL_HANDLE_STMT, stmt, "SELECT");
    check(SQLBindCol(stmt, 1, SQL_C_SLONG, &id, 0, NULL), SQL_HANDLE_STMT, stmt, "SQLBindCol");
    check(SQLBindCol(stmt, 2, SQL_C_CHAR, name, sizeof(name), &nameLength), SQL_HANDLE_STMT, stmt, "SQLBindCol");
    check(SQLBindCol(stmt, 3, SQL_C_SLONG, &stock, 0, &stockLength), SQL_HANDLE_STMT, stmt, "SQLBindCol");
    while ((rc = SQLFetch(stmt)) != SQL_NO_DATA) {
        check(rc, SQL_HANDLE_STMT, stmt, "SQLFetch");
        if (stockLength == SQL_NULL_DATA)
            printf("%d %s NULL\n", (int)id, (char *)name);
        else
            printf("%d %s %d\n", (int)id, (char *)name, (int)stock);
    }

    check(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_HANDLE_DBC, dbc, "SQLFreeHandle");
    check(SQLDisconnect(dbc), SQL_HANDLE_DBC, dbc, "SQLDisconnect");
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return 0;
}
