/* halvex: checks that the transactions a benchmark run logged as successful left their
 * rows in the HISTORY table.
 *
 *   halvex [-k <history_file>] [-o <out_file>] [-c <number of count>]
 *
 * Each line of the key file holds the five key columns of one HISTORY row; blank lines
 * are skipped. Every key is looked up with a SELECT INTO and every row found is written
 * to the report, until the end of the key file, the row limit (-c, when positive), the
 * first key whose row the SELECT does not return or the first line that is not a key.
 * The connection comes from DBUSER, DBPASS, PORT and HOST (common.c); it stays in
 * manual-commit mode and is never committed.
 *
 * Exit status: 0 when every key's row was found or the limit was reached, and after the
 * usage of a bare "halvex" or "halvex --help"; 1 for a bad command line, a file that
 * cannot be opened or read, a line that is not a key, a missing or refused setting, a
 * failed CONNECT or AUTOCOMMIT, a missing row or a SELECT error.
 *
 * The whole command line is checked before any file is opened, and the report, which
 * opening empties, is opened after the key file: a mistyped command leaves an earlier
 * report as it was.
 *
 * Written as the embedded-SQL precompiler leaves a program: each statement is a zeroed
 * statement record passed to ulpDoEmsql, the statement it stands for in a comment above
 * it. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "common.h"

/* The statement cache on, every other option off. */
static const char _esqlopts[ULP_ESQLOPTS_SIZE] = {[ULP_OPT_BYTE(ULP_OPT_STMT_CACHE)] = 1};

/* The SELECT as the precompiler leaves it: the INTO clause and the host-variable names
 * blanked, a '?' for each input. The runtime caches statements by their text, so it is
 * prepared once and executed again for every key. */
static const char kSelectHistory[] =
    "SELECT H_P_KEY, H_S_KEY, H_O_KEY, H_L_KEY, H_DELTA"
    "                                                                "
    "                                                   FROM HISTORY"
    "                         WHERE H_P_KEY = ?"
    "                                   AND H_S_KEY = ?"
    "                                   AND H_O_KEY = ?"
    "                                   AND H_L_KEY = ?"
    "                                   AND H_DELTA = ?       ";
_Static_assert(sizeof(kSelectHistory) - 1 == 426, "the SELECT's text as the precompiler left it");

#define KEY_COLUMNS 5

/* What separates the numbers of a key line and makes up a blank line. */
static const char kBlanks[] = " \t\r\n\f\v";

/* Standard error after a bad command line; standard output when asked for with --help. */
static void usage(FILE *aTo)
{
    fprintf(aTo, "usage: halvex [-k <history_file>] [-o <out_file>] [-c <number of count>]\n");
    fprintf(aTo, "  -k <history_file> tx success history logging file\n");
    fprintf(aTo, "  -o <out_file>  output file name\n");
    fprintf(aTo, "  -c <number of count>\n");
    fprintf(aTo, "\n");
}

/* -c's row limit: a whole base-10 number that fits a long (0 or less: no limit). A limit
 * that is not a number would otherwise be taken as 0 and check every key. */
static int parse_limit(const char *aText, long *aLimit)
{
    char *sEnd;
    errno = 0;
    *aLimit = strtol(aText, &sEnd, 10);
    return sEnd != aText && *sEnd == '\0' && errno != ERANGE;
}

/* Reads the next line that is not blank into *aLine and counts the lines read in
 * *aLineNo; 0 at the end of the file. */
static int read_key_line(FILE *aKeyFile, char **aLine, size_t *aSize, long *aLineNo)
{
    while (getline(aLine, aSize, aKeyFile) != -1) {
        (*aLineNo)++;
        if ((*aLine)[strspn(*aLine, kBlanks)] != '\0') {
            return 1;
        }
    }
    return 0;
}

/* 1 when aLine holds exactly five base-10 integers that fit a long, separated and
 * surrounded by white space only; their values go to *aKeys[0..4]. Exit status 0 says
 * every key's row was found, so a line that is anything else (four numbers, a word,
 * numbers joined by commas, a sixth number) must stop the check, never end it quietly
 * or lend its numbers to the next line. */
static int parse_key_line(const char *aLine, long *const aKeys[KEY_COLUMNS])
{
    const char *sPos = aLine;
    int         i;
    for (i = 0; i < KEY_COLUMNS; i++) {
        char *sEnd;
        errno = 0; /* strtol skips the white space before a number itself */
        *aKeys[i] = strtol(sPos, &sEnd, 10);
        if (sEnd == sPos || errno == ERANGE) {
            return 0;
        }
        /* Numbers are separated by white space: "1,2" is no pair of numbers. */
        if (*sEnd != '\0' && strchr(kBlanks, *sEnd) == NULL) {
            return 0;
        }
        sPos = sEnd;
    }
    return sPos[strspn(sPos, kBlanks)] == '\0';
}

static void close_files(FILE *aKeyFile, FILE *aOutFile)
{
    if (aKeyFile != NULL) {
        fclose(aKeyFile);
    }
    if (aOutFile != NULL) {
        fclose(aOutFile);
    }
}

static void write_report_header(FILE *aOutFile)
{
    fprintf(aOutFile, "H_P_KEY         H_S_KEY         H_O_KEY         H_L_KEY         H_DELTA\n");
    fprintf(aOutFile, "-----------------------------------------------------------------------\n");
}

int main(int argc, char **argv)
{
    FILE       *sKeyFile = NULL;
    FILE       *sOutFile = NULL;
    const char *sKeyName = NULL;
    const char *sOutName = NULL;
    long        sLimit = 0;
    long        sCount = 0;
    int         sStatus = 0;
    int         sOpt;
    char       *sLine = NULL;
    size_t      sLineSize = 0;
    /* The SELECT's host variables: the row found, then the key looked up. */
    long s_h_p_key, s_h_s_key, s_h_o_key, s_h_l_key, s_h_delta;
    long h_p_key, h_s_key, h_o_key, h_l_key, h_delta;
    long *const sKeys[KEY_COLUMNS] = {&h_p_key, &h_s_key, &h_o_key, &h_l_key, &h_delta};
    long        sLineNo = 0;

    if (argc == 1) {
        usage(stderr);
        return 0;
    }
    if (argc == 2 && strcmp(argv[1], "--help") == 0) {
        usage(stdout);
        return 0;
    }
    /* The command line first: nothing is opened until all of it is known to be good. */
    while ((sOpt = getopt(argc, argv, ":k:o:c:")) != -1) {
        switch (sOpt) {
        case 'k':
            sKeyName = optarg;
            break;
        case 'o':
            sOutName = optarg;
            break;
        case 'c':
            if (!parse_limit(optarg, &sLimit)) {
                fprintf(stderr, "invalid number of count [%s]\n", optarg);
                return 1;
            }
            break;
        default: /* ':' a missing argument, '?' an unknown option */
            usage(stderr);
            return 1;
        }
    }
    if (optind < argc) { /* a word that belongs to no option */
        usage(stderr);
        return 1;
    }
    if (sKeyName == NULL || sOutName == NULL) {
        printf("history key set file and output file must be required.\n");
        return 1;
    }
    sKeyFile = fopen(sKeyName, "r");
    if (sKeyFile == NULL) {
        fprintf(stderr, "fail to open file [%s]\n", sKeyName);
        return 1;
    }
    /* The report last, since opening it empties it. */
    sOutFile = fopen(sOutName, "w+");
    if (sOutFile == NULL) {
        fprintf(stderr, "fail to create file [%s]\n", sOutName);
        close_files(sKeyFile, NULL);
        return 1;
    }
    if (!db_connect()) {
        close_files(sKeyFile, sOutFile);
        return 1;
    }
    write_report_header(sOutFile);

    while (read_key_line(sKeyFile, &sLine, &sLineSize, &sLineNo)) {
        if (!parse_key_line(sLine, sKeys)) {
            fprintf(stderr, "fail to read file [%s]: line %ld is not a key of five numbers\n", sKeyName, sLineNo);
            sStatus = 1;
            break;
        }
        /* EXEC SQL SELECT H_P_KEY, H_S_KEY, H_O_KEY, H_L_KEY, H_DELTA
         *            INTO :s_h_p_key, :s_h_s_key, :s_h_o_key, :s_h_l_key, :s_h_delta
         *            FROM HISTORY
         *           WHERE H_P_KEY = :h_p_key
         *             AND H_S_KEY = :h_s_key
         *             AND H_O_KEY = :h_o_key
         *             AND H_L_KEY = :h_l_key
         *             AND H_DELTA = :h_delta; */
        {
            ulpSqlStatement ulpSqlstmt;
            ulpHostVar      ulpHostVar[2 * KEY_COLUMNS];
            long           *ulpValues[2 * KEY_COLUMNS] = {&s_h_p_key, &s_h_s_key, &s_h_o_key, &s_h_l_key, &s_h_delta,
                                                          &h_p_key,   &h_s_key,   &h_o_key,   &h_l_key,   &h_delta};
            int             i;
            esql_begin(&ulpSqlstmt, S_DirectSEL, _esqlopts);
            memset(ulpHostVar, 0, sizeof(ulpHostVar));
            ulpSqlstmt.mStmt = (char *)kSelectHistory;
            ulpSqlstmt.mCurSensitivity = 1;
            for (i = 0; i < 2 * KEY_COLUMNS; i++) {
                ulpHostVar[i].mHostVar = ulpValues[i];
                ulpHostVar[i].mSizeof = sizeof(long);
                ulpHostVar[i].mInOut = i < KEY_COLUMNS ? ULP_HV_OUT : ULP_HV_IN;
                ulpHostVar[i].mType = H_LONG;
            }
            ulpSqlstmt.mHostvar = ulpHostVar;
            ulpSqlstmt.mNumofhostvar = 2 * KEY_COLUMNS;
            ulpDoEmsql(NULL, &ulpSqlstmt, NULL);
        }
        if (SQLCODE != 0) {
            puts("select HISTORY error!\n");
            print_sql_result();
            sStatus = 1;
            break;
        }
        fprintf(sOutFile, "%-15ld %-15ld %-15ld %-15ld %-15ld\n", s_h_p_key, s_h_s_key, s_h_o_key, s_h_l_key,
                s_h_delta);
        sCount++;
        if (sLimit > 0 && sCount >= sLimit) {
            break;
        }
    }
    if (ferror(sKeyFile)) {
        fprintf(stderr, "fail to read file [%s]\n", sKeyName);
        sStatus = 1;
    }

    free(sLine);

    (void)db_disconnect();
    fclose(sKeyFile);
    /* A report that did not reach the disk whole is not a successful check. */
    if (fclose(sOutFile) != 0) {
        fprintf(stderr, "fail to write file [%s]\n", sOutName);
        sStatus = 1;
    }
    return sStatus;
}
