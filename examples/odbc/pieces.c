/* Values sent at execution: a name bound SQL_DATA_AT_EXEC is asked for by SQLParamData
 * and sent in pieces with SQLPutData. The driver gathers the pieces and judges the value
 * whole: a name longer than its column size is taken piece by piece and refused by the
 * SQLParamData that ends the value, with the row's diagnostic. Adds rows 5 and 6 to the
 * table fruit (examples/fruit.sql; the rows an earlier run added go first), prints what
 * each call answered, then the rows from 5 on. Any other failing call prints its
 * diagnostic records and ends the program with status 1.
 *
 * Usage: pieces CONNECTION-STRING, or pieces alone with the string in ZEPH_CONNECT */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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

/* Adds row id with its name sent at execution in the given pieces; prints each answer. */
static void addInPieces(SQLHSTMT stmt, SQLINTEGER id, const char *const *pieces, int count)
{
    SQLCHAR     state[SQL_SQLSTATE_SIZE + 1], message[SQL_MAX_MESSAGE_LENGTH];
    SQLINTEGER  native;
    SQLSMALLINT length;
    SQLPOINTER  token;
    SQLLEN      atExec = SQL_DATA_AT_EXEC;
    SQLLEN      sent = 0;
    SQLRETURN   rc;
    int         i;

    check(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, NULL),
          SQL_HANDLE_STMT, stmt, "SQLBindParameter");
    /* The buffer is never read: its address is the token SQLParamData hands back. */
    check(SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, (SQLPOINTER)"name", 0,
                           &atExec),
          SQL_HANDLE_STMT, stmt, "SQLBindParameter");
    rc = SQLExecDirect(stmt, (SQLCHAR *)"INSERT INTO fruit (id, name) VALUES (?, ?)", SQL_NTS);
    if (rc != SQL_NEED_DATA)
        check(SQL_ERROR, SQL_HANDLE_STMT, stmt, "INSERT");
    check(SQLParamData(stmt, &token) == SQL_NEED_DATA ? SQL_SUCCESS : SQL_ERROR, SQL_HANDLE_STMT, stmt,
          "SQLParamData");
    for (i = 0; i < count; i++) {
        check(SQLPutData(stmt, (SQLPOINTER)pieces[i], (SQLLEN)strlen(pieces[i])), SQL_HANDLE_STMT, stmt,
              "SQLPutData");
        sent += (SQLLEN)strlen(pieces[i]);
    }
    printf("%d: SQLPutData took %d bytes in %d pieces\n", (int)id, (int)sent, count);
    rc = SQLParamData(stmt, &token);
    if (rc == SQL_SUCCESS) {
        printf("%d: the last SQLParamData added the row\n", (int)id);
    } else if (rc == SQL_ERROR &&
               SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, message, sizeof(message),
                                           &length))) {
        printf("%d: the last SQLParamData refused the value: [%s] %s\n", (int)id, (char *)state, (char *)message);
    } else {
        check(SQL_ERROR, SQL_HANDLE_STMT, stmt, "SQLParamData");
    }
    check(SQLFreeStmt(stmt, SQL_RESET_PARAMS), SQL_HANDLE_STMT, stmt, "SQLFreeStmt");
}

int main(int argc, char **argv)
{
    static const char *const elderberry[] = {"elder", "berry"};
    static const char *const tooLong[] = {"fig, ", "ripe, ", "from the tree by the wall"}; /* 36 bytes */
    const char *connect = argc > 1 ? argv[1] : getenv("ZEPH_CONNECT");
    SQLHENV     env = SQL_NULL_HENV;
    SQLHDBC     dbc = SQL_NULL_HDBC;
    SQLHSTMT    stmt = SQL_NULL_HSTMT;
    SQLINTEGER  id = 0;
    SQLCHAR     name[21] = "";
    SQLLEN      nameLength = 0;
    SQLRETURN   rc;

    if (connect == NULL) {
        fprintf(stderr, "usage: pieces CONNECTION-STRING (or set ZEPH_CONNECT)\n");
        return 2;
    }
    check(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_HANDLE_ENV, env, "SQLAllocHandle");
    check(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0), SQL_HANDLE_ENV, env,
          "SQLSetEnvAttr");
    check(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_HANDLE_ENV, env, "SQLAllocHandle");
    check(SQLDriverConnect(dbc, NULL, (SQLCHAR *)connect, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT),
          SQL_HANDLE_DBC, dbc, "SQLDriverConnect");
    check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_HANDLE_DBC, dbc, "SQLAllocHandle");

    rc = SQLExecDirect(stmt, (SQLCHAR *)"DELETE FROM fruit WHERE id >= 5", SQL_NTS);
    if (rc != SQL_NO_DATA)
        check(rc, SQL_HANDLE_STMT, stmt, "DELETE");
    addInPieces(stmt, 5, elderberry, 2);
    addInPieces(stmt, 6, tooLong, 3);

    check(SQLExecDirect(stmt, (SQLCHAR *)"SELECT id, name FROM fruit WHERE id >= 5 ORDER BY id", SQL_NTS),
          SQL_HANDLE_STMT, stmt, "SELECT");
    check(SQLBindCol(stmt, 1, SQL_C_SLONG, &id, 0, NULL), SQL_HANDLE_STMT, stmt, "SQLBindCol");
    check(SQLBindCol(stmt, 2, SQL_C_CHAR, name, sizeof(name), &nameLength), SQL_HANDLE_STMT, stmt, "SQLBindCol");
    while ((rc = SQLFetch(stmt)) != SQL_NO_DATA) {
        check(rc, SQL_HANDLE_STMT, stmt, "SQLFetch");
        printf("%d %s\n", (int)id, (char *)name);
    }

    check(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_HANDLE_DBC, dbc, "SQLFreeHandle");
    check(SQLDisconnect(dbc), SQL_HANDLE_DBC, dbc, "SQLDisconnect");
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return 0;
}
