/* halvex's helper unit: connection, disconnection and output helpers (see common.h).
 * Written as the embedded-SQL precompiler leaves a source file: each statement is a
 * zeroed statement record passed to ulpDoEmsql, the statement it stands for in a comment
 * above it. */
#include "common.h"
#include "kit_settings.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>

/* The statement cache on, every other option off. */
static const char _esqlopts[ULP_ESQLOPTS_SIZE] = {[ULP_OPT_BYTE(ULP_OPT_STMT_CACHE)] = 1};

static char gUser[20];
static char gPassword[20];
static char gPort[10];
static char gHost[30];
/* The longest text db_connect builds here has 58 characters: 4 for "DSN=", 29 of host, 9 for
   ";PORT_NO=", 5 port digits and 11 for ";CONNTYPE=1". */
static char gConnText[512];

/* The connection settings, in the order they are tested. */
static const struct kit_setting kSettings[] = {
    {"DBUSER", gUser, sizeof(gUser), NULL},
    {"DBPASS", gPassword, sizeof(gPassword), NULL},
    {"PORT", gPort, sizeof(gPort), kit_check_port},
    {"HOST", gHost, sizeof(gHost), kit_check_host},
};

void esql_begin(ulpSqlStatement *aStmt, uint32_t aKind, const char *aOptions)
{
    /* Clears whatever the caller set before, so fields specific to a statement must be filled in
       after this call. */
    memset(aStmt, 0, sizeof(*aStmt));
    aStmt->mStmttype = aKind;
    aStmt->mSqlca = ulpGetSqlca();
    aStmt->mSqlcode = ulpGetSqlcode();
    aStmt->mSqlstate = ulpGetSqlstate();
    /* Only the pointer is stored: the option block must outlive the statement's execution. */
    aStmt->mEsqlopts = aOptions;
}

void print_sql_result(void)
{
    /* Must run before another statement is executed on this thread, which would replace the
       results shown. */
    printf("\n  SQLCODE  : %d\n  SQLSTATE : %s\n  ERR MESG : %s\n", SQLCODE, SQLSTATE, sqlca.sqlerrm.sqlerrmc);
}

int db_connect(void)
{
    char sWhy[128];
    if (!kit_read_settings(kSettings, sizeof(kSettings) / sizeof(kSettings[0]), sWhy, sizeof(sWhy))) {
        printf("DB connection error!\n%s", sWhy);
        return 0;
    }
    /* kit_check_port has passed the text as digits worth 1 to 65535, so the cast loses nothing;
       leading zeros drop out, "05432" giving PORT_NO=5432. */
    snprintf(gConnText, sizeof(gConnText), "DSN=%s;PORT_NO=%d;CONNTYPE=1", gHost, (int)strtol(gPort, NULL, 10));

    /* EXEC SQL CONNECT :gUser IDENTIFIED BY :gPassword USING :gConnText; */
    {
        ulpSqlStatement ulpSqlstmt;
        ulpHostVar      ulpHostVar[3];
        char           *ulpTexts[3] = {gUser, gPassword, gConnText};
        /* Taken from the arrays themselves, giving 20, 20 and 512; sizeof(ulpTexts[i]) would give
           a pointer's size. */
        uint32_t        ulpSizes[3] = {sizeof(gUser), sizeof(gPassword), sizeof(gConnText)};
        int             i;
        esql_begin(&ulpSqlstmt, S_Connect, _esqlopts);
        memset(ulpHostVar, 0, sizeof(ulpHostVar));
        /* The order of ulpTexts is that of the statement's host variables: user, password,
           connection text. */
        for (i = 0; i < 3; i++) {
            ulpHostVar[i].mHostVar = ulpTexts[i];
            ulpHostVar[i].mSizeof = ulpSizes[i];
            ulpHostVar[i].mLen = ulpSizes[i];
            ulpHostVar[i].mType = H_CHAR;
        }
        ulpSqlstmt.mHostvar = ulpHostVar;
        ulpSqlstmt.mNumofhostvar = 3;
        ulpDoEmsql(NULL, &ulpSqlstmt, NULL);
    }
    /* Every nonzero code counts as failure, positive ones included. */
    if (SQLCODE != 0) {
        puts("DB connection error !!!");
        print_sql_result();
        return 0;
    }

    /* EXEC SQL AUTOCOMMIT OFF; */
    {
        ulpSqlStatement ulpSqlstmt;
        esql_begin(&ulpSqlstmt, S_AutoCommit, _esqlopts);
        ulpSqlstmt.mOption = 0;
        ulpSqlstmt.mCurSensitivity = 1;
        ulpDoEmsql(NULL, &ulpSqlstmt, NULL);
    }
    if (SQLCODE != 0) {
        puts("Set auto commit mode failure !!!");
        print_sql_result();
        return 0;
    }
    return 1;
}

int db_disconnect(void)
{
    /* EXEC SQL DISCONNECT; */
    {
        ulpSqlStatement ulpSqlstmt;
        esql_begin(&ulpSqlstmt, S_Disconnect, _esqlopts);
        ulpDoEmsql(NULL, &ulpSqlstmt, NULL);
    }
    if (SQLCODE != 0) {
        puts("DB disconnection error !!!");
        print_sql_result();
        return 0;
    }
    return 1;
}

void print_out(const char *aFormat, ...)
{
    va_list sArgs;
    va_start(sArgs, aFormat);
    vprintf(aFormat, sArgs);
    va_end(sArgs);
    /* Makes the text appear at once even when standard output is a pipe or file, which stdio
       buffers in blocks. */
    fflush(stdout);
}

/* Each call overwrites the previous result, so copy it to keep it; two calls within one printf
   would show the same text. */
char *get_timestamp_str(void)
{
    static char    sBuffer[128];
    char           sSeconds[64];
    struct timeval sNow;
    struct tm      sLocal;
    /* Otherwise a failed conversion would return the previous call's time. */
    sBuffer[0] = '\0';
    gettimeofday(&sNow, NULL);
    if (localtime_r(&sNow.tv_sec, &sLocal) == NULL) {
        return sBuffer;
    }
    strftime(sSeconds, sizeof(sSeconds), "%Y/%m/%d %H:%M:%S", &sLocal);
    /* The zero padding keeps the fraction's value: 4200 microseconds become ".004200", not
       ".4200". */
    snprintf(sBuffer, sizeof(sBuffer), "%s.%06ld", sSeconds, (long)sNow.tv_usec);
    return sBuffer;
}
