/* dremot: the benchmark's delete refresh function.
 *
 *   dremot <delete.x>
 *
 * Reads a file of order keys (one a line), deletes the matching ORDERS and LINEITEM rows
 * with array DELETEs of 10000 keys (the last, shorter batch under a FOR count), commits
 * once at the end and prints the number of keys and the time taken. The connection comes
 * from DBUSER, DBPASS, PORT and HOST (9, 9, 9 and 29 characters at most).
 *
 * A failure prints why and exits with status 1 before the COMMIT; the deletes made so far
 * are not committed, and the server rolls them back with the session. Blank lines are
 * skipped; a line that does not start with a number, or is longer than 127 characters,
 * stops the run, since a guessed key would delete the wrong order.
 *
 * Delivered as a relocatable object: it defines main, db_connect, exec_dml,
 * db_disconnect, elapsed_time and fp, and refers to nothing but the embedded-SQL
 * runtime's ulpDoEmsql, ulpGetSqlca, ulpGetSqlcode and ulpGetSqlstate and the C library.
 * Written as the embedded-SQL precompiler leaves a program: each statement is a zeroed
 * statement record passed to ulpDoEmsql, the statement it stands for in a comment above
 * it. */
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>

#include "kit_settings.h"
#include "ulpLibInterface.h"

/* What precompiled code reads after a statement: the calling thread's result areas. */
#define SQLCODE (*ulpGetSqlcode())
#define sqlca   (*ulpGetSqlca())

#define BATCH_KEYS 10000
#define LINE_SIZE  128 /* a read takes at most 127 characters */

/* The statement cache on, every other option off. */
static const char _esqlopts[ULP_ESQLOPTS_SIZE] = {[ULP_OPT_BYTE(ULP_OPT_STMT_CACHE)] = 1};

/* The key file, shared by main and exec_dml. */
FILE *fp;

void db_connect(void);
void exec_dml(void);
void db_disconnect(void);
long elapsed_time(struct timeval aStart, struct timeval aEnd);

static char gUser[10];
static char gPassword[10];
static char gPort[10];
static char gHost[30];
static char gConnText[128];
static long gKeys[BATCH_KEYS];

/* The connection settings, in the order they are tested. */
static const struct kit_setting kSettings[] = {
    {"DBUSER", gUser, sizeof(gUser), NULL},
    {"DBPASS", gPassword, sizeof(gPassword), NULL},
    {"PORT", gPort, sizeof(gPort), kit_check_port},
    {"HOST", gHost, sizeof(gHost), kit_check_host},
};

static char kDeleteOrders[] = "DELETE FROM ORDERS WHERE O_ORDERKEY = ? ";
static char kDeleteLineitems[] = "DELETE FROM LINEITEM WHERE L_ORDERKEY = ? ";

/* Zeroes a statement record, sets its kind and points it at the calling thread's result
 * areas and at this file's option block. */
static void esql_begin(ulpSqlStatement *aStmt, uint32_t aKind)
{
    memset(aStmt, 0, sizeof(*aStmt));
    aStmt->mStmttype = aKind;
    aStmt->mSqlca = ulpGetSqlca();
    aStmt->mSqlcode = ulpGetSqlcode();
    aStmt->mSqlstate = ulpGetSqlstate();
    aStmt->mEsqlopts = _esqlopts;
}

int main(int argc, char **argv)
{
    struct timeval sStart;
    struct timeval sEnd;

    if (argc != 2) {
        puts("Usage: dremot <delete.x>");
        exit(1);
    }
    fp = fopen(argv[1], "r");
    if (fp == NULL) {
        printf("File open error: %s\n", argv[1]);
        exit(1);
    }
    gettimeofday(&sStart, NULL);
    db_connect();
    exec_dml();
    db_disconnect();
    gettimeofday(&sEnd, NULL);
    printf("elapsed time : %.2f (sec)\n", elapsed_time(sStart, sEnd) / 1000000.0);
    fclose(fp);
    return 0;
}

long elapsed_time(struct timeval aStart, struct timeval aEnd)
{
    long sSeconds = (long)(aEnd.tv_sec - aStart.tv_sec);
    long sMicros = (long)(aEnd.tv_usec - aStart.tv_usec);
    if (sMicros < 0) {
        sSeconds -= 1;
        sMicros += 1000000;
    }
    return sSeconds * 1000000 + sMicros;
}

void db_connect(void)
{
    char sWhy[128];
    if (!kit_read_settings(kSettings, sizeof(kSettings) / sizeof(kSettings[0]), sWhy, sizeof(sWhy))) {
        fputs(sWhy, stdout);
        exit(1);
    }
    snprintf(gConnText, sizeof(gConnText), "DSN=%s;PORT_NO=%d", gHost, (int)strtol(gPort, NULL, 10));

    /* EXEC SQL CONNECT :gUser IDENTIFIED BY :gPassword USING :gConnText; */
    {
        ulpSqlStatement ulpSqlstmt;
        ulpHostVar      ulpHostVar[3];
        char           *ulpTexts[3] = {gUser, gPassword, gConnText};
        uint32_t        ulpSizes[3] = {sizeof(gUser), sizeof(gPassword), sizeof(gConnText)};
        int             i;
        esql_begin(&ulpSqlstmt, S_Connect);
        memset(ulpHostVar, 0, sizeof(ulpHostVar));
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
    if (sqlca.sqlcode != 0) {
        printf("DB Connect error : [%d] %s\n\n", SQLCODE, sqlca.sqlerrm.sqlerrmc);
        exit(1);
    }

    /* EXEC SQL AUTOCOMMIT OFF; */
    {
        ulpSqlStatement ulpSqlstmt;
        esql_begin(&ulpSqlstmt, S_AutoCommit);
        ulpSqlstmt.mOption = 0;
        ulpSqlstmt.mCurSensitivity = 1;
        ulpDoEmsql(NULL, &ulpSqlstmt, NULL);
    }
    if (sqlca.sqlcode != 0) {
        printf("Set auto commit mode error : [%d] %s\n\n", SQLCODE, sqlca.sqlerrm.sqlerrmc);
        exit(1);
    }
}

/* One array DELETE over the key batch, whose text has one marker for the key. The host
 * variable always declares the whole batch; a FOR count (0: none) runs only its first
 * keys. */
static void run_array_delete(char *aText, unsigned int aForCount)
{
    ulpSqlStatement ulpSqlstmt;
    ulpHostVar      ulpHostVar[1];
    esql_begin(&ulpSqlstmt, S_DirectDML);
    memset(ulpHostVar, 0, sizeof(ulpHostVar));
    ulpSqlstmt.mStmt = aText;
    ulpSqlstmt.mIters = aForCount;
    ulpSqlstmt.mCurSensitivity = 1;
    ulpHostVar[0].mHostVar = gKeys;
    ulpHostVar[0].mSizeof = sizeof(gKeys[0]);
    ulpHostVar[0].mType = H_LONG;
    ulpHostVar[0].mIsArr = 1;
    ulpHostVar[0].mArrSize = BATCH_KEYS;
    ulpSqlstmt.mHostvar = ulpHostVar;
    ulpSqlstmt.mNumofhostvar = 1;
    ulpDoEmsql(NULL, &ulpSqlstmt, NULL);
}

/* Deletes the orders of the batch and their line items: the whole batch when aForCount
 * is 0, else its first aForCount keys. */
static void delete_batch(unsigned int aForCount)
{
    /* EXEC SQL FOR :aForCount DELETE FROM ORDERS WHERE O_ORDERKEY = :gKeys; */
    run_array_delete(kDeleteOrders, aForCount);
    if (sqlca.sqlcode != 0) {
        printf("ORDERS delete error : [%d] %s\n\n", SQLCODE, sqlca.sqlerrm.sqlerrmc);
        exit(1);
    }
    /* EXEC SQL FOR :aForCount DELETE FROM LINEITEM WHERE L_ORDERKEY = :gKeys; */
    run_array_delete(kDeleteLineitems, aForCount);
    if (sqlca.sqlcode != 0) {
        printf("LINEITEM delete error : [%d] %s\n\n", SQLCODE, sqlca.sqlerrm.sqlerrmc);
        exit(1);
    }
}

static int is_blank(const char *aLine)
{
    for (; *aLine != '\0'; aLine++) {
        if (!isspace((unsigned char)*aLine)) {
            return 0;
        }
    }
    return 1;
}

/* Whether the line just read ended within the buffer. A line of exactly 127 characters
 * leaves its newline, or the end of the file, to the next read: that one is taken here. */
static int line_fits(const char *aLine)
{
    int sNext;
    if (strchr(aLine, '\n') != NULL) {
        return 1;
    }
    sNext = fgetc(fp);
    if (sNext == EOF || sNext == '\n') {
        return 1;
    }
    ungetc(sNext, fp);
    return 0;
}

void exec_dml(void)
{
    char sLine[LINE_SIZE];
    long sLineNumber = 0;
    int  sBatched = 0;
    int  sTotal = 0;

    while (fgets(sLine, sizeof(sLine), fp) != NULL) {
        char *sEnd;
        sLineNumber++;
        if (!line_fits(sLine)) {
            printf("Key file line %ld is longer than %d characters\n", sLineNumber, LINE_SIZE - 1);
            exit(1);
        }
        if (is_blank(sLine)) {
            continue;
        }
        gKeys[sBatched] = strtol(sLine, &sEnd, 10);
        if (sEnd == sLine) {
            printf("Key file line %ld holds no order key\n", sLineNumber);
            exit(1);
        }
        sBatched++;
        sTotal++;
        if (sBatched == BATCH_KEYS) {
            delete_batch(0);
            sBatched = 0;
        }
    }
    if (ferror(fp)) {
        printf("Key file read error after line %ld\n", sLineNumber);
        exit(1);
    }
    if (sBatched > 0) {
        delete_batch((unsigned int)sBatched);
    }
    printf("ORDERS / LINEITEM total delete key count : [%d]\n", sTotal);

    /* EXEC SQL COMMIT; */
    {
        ulpSqlStatement ulpSqlstmt;
        esql_begin(&ulpSqlstmt, S_Commit);
        ulpSqlstmt.mOption = 0;
        ulpSqlstmt.mCurSensitivity = 1;
        ulpDoEmsql(NULL, &ulpSqlstmt, NULL);
    }
    if (sqlca.sqlcode != 0) {
        printf("Error : [%d] %s\n\n", SQLCODE, sqlca.sqlerrm.sqlerrmc);
        exit(1);
    }
}

void db_disconnect(void)
{
    /* EXEC SQL DISCONNECT; */
    {
        ulpSqlStatement ulpSqlstmt;
        esql_begin(&ulpSqlstmt, S_Disconnect);
        ulpDoEmsql(NULL, &ulpSqlstmt, NULL);
    }
    if (sqlca.sqlcode != 0) {
        printf("DB Disconnect error : [%d] %s\n\n", SQLCODE, sqlca.sqlerrm.sqlerrmc);
    }
}
