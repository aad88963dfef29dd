/* A first embedded-SQL program, written as the precompiler leaves one: connect, read one
 * row of the table fruit (examples/fruit.sql) with a SELECT INTO, disconnect. Each
 * statement is a zeroed statement record handed to ulpDoEmsql, the statement it stands
 * for in the comment above it. A statement that fails prints SQLCODE, SQLSTATE and the
 * message and ends the program with status 1.
 *
 * Usage: stock CONNECT-TEXT, or stock alone with the text in ZEPH_CONNECT,
 * e.g. stock "DSN=127.0.0.1;PORT_NO=20300" */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ulpLibInterface.h"

/* The source file's option block: the statement cache on, every other option off. */
static const char options[ULP_ESQLOPTS_SIZE] = {[ULP_OPT_BYTE(ULP_OPT_STMT_CACHE)] = 1};

/* A zeroed statement record of a kind, pointing at the thread's result areas. */
static void begin(ulpSqlStatement *stmt, enum ulpStmtType kind)
{
    memset(stmt, 0, sizeof(*stmt));
    stmt->mStmttype = kind;
    stmt->mSqlca = ulpGetSqlca();
    stmt->mSqlcode = ulpGetSqlcode();
    stmt->mSqlstate = ulpGetSqlstate();
    stmt->mEsqlopts = options;
}

/* A host variable: its buffer, the buffer's size, its type and its direction. */
static void hostVar(ulpHostVar *var, void *value, uint32_t size, enum ulpHostType type, int16_t inOut)
{
    memset(var, 0, sizeof(*var));
    var->mHostVar = value;
    var->mSizeof = size;
    var->mLen = size;
    var->mType = type;
    var->mInOut = inOut;
}

/* SQLCODE is 0 after a statement that succeeded, 1 after a warning. */
static void check(const char *statement)
{
    if (*ulpGetSqlcode() == 0 || *ulpGetSqlcode() == 1)
        return;
    fprintf(stderr, "%s failed: SQLCODE %d, SQLSTATE %s: %s\n", statement, (int)*ulpGetSqlcode(),
            ulpGetSqlstate(), ulpGetSqlca()->sqlerrm.sqlerrmc);
    exit(1);
}

int main(int argc, char **argv)
{
    const char     *connect = argc > 1 ? argv[1] : getenv("ZEPH_CONNECT");
    char            user[20] = "sys", password[20] = "manager", text[256];
    int             id = 3, stock = 0;
    char            name[21];
    ulpSqlStatement stmt;
    ulpHostVar      vars[3];

    if (connect == NULL) {
        fprintf(stderr, "usage: stock CONNECT-TEXT (or set ZEPH_CONNECT)\n");
        return 2;
    }
    snprintf(text, sizeof(text), "%s", connect);

    /* EXEC SQL CONNECT :user IDENTIFIED BY :password USING :text; */
    begin(&stmt, S_Connect);
    hostVar(&vars[0], user, sizeof(user), H_CHAR, ULP_HV_IN);
    hostVar(&vars[1], password, sizeof(password), H_CHAR, ULP_HV_IN);
    hostVar(&vars[2], text, sizeof(text), H_CHAR, ULP_HV_IN);
    stmt.mHostvar = vars;
    stmt.mNumofhostvar = 3;
    ulpDoEmsql(NULL, &stmt, NULL);
    check("CONNECT");

    /* EXEC SQL SELECT name, stock INTO :name, :stock FROM fruit WHERE id = :id; */
    begin(&stmt, S_DirectSEL);
    stmt.mStmt = "SELECT name, stock FROM fruit WHERE id = ?";
    hostVar(&vars[0], name, sizeof(name), H_CHAR, ULP_HV_OUT);
    hostVar(&vars[1], &stock, sizeof(stock), H_INT, ULP_HV_OUT);
    hostVar(&vars[2], &id, sizeof(id), H_INT, ULP_HV_IN);
    stmt.mHostvar = vars;
    stmt.mNumofhostvar = 3;
    ulpDoEmsql(NULL, &stmt, NULL);
    check("SELECT");
    printf("%d %s %d\n", id, name, stock);

    /* EXEC SQL DISCONNECT; */
    begin(&stmt, S_Disconnect);
    ulpDoEmsql(NULL, &stmt, NULL);
    check("DISCONNECT");
    return 0;
}
