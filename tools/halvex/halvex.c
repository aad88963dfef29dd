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
 * The whole command line is checked before any file is opened, and a report that would be
 * the key file itself, by whatever name, is refused before anything is written. The
 * report is written to a new file beside it ("<out_file>.XXXXXX"), which replaces it once
 * the check has run, whatever the check found: a run that stops before (a mistyped
 * command, a refused setting, a failed connect, SIGHUP, SIGINT or SIGTERM) or that cannot
 * write the report whole leaves an earlier report as it was, and no new file behind. A
 * run that stops before the check leaves an empty report where there was none. An
 * out_file that exists and is not a plain file (a device, a pipe, a symbolic link) is
 * written in place, as is one whose folder takes no new file: it is opened at the start,
 * but its bytes are replaced only once the check has run; until then the new report is
 * held in a temporary file of its own that no name leads to. SIGHUP, SIGINT and SIGTERM
 * wait while such a report is cut and takes its new bytes, and end the run once they are
 * all in.
 *
 * Written as the embedded-SQL precompiler leaves a program: each statement is a zeroed
 * statement record passed to ulpDoEmsql, the statement it stands for in a comment above
 * it. */
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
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

#ifdef HALVEX_TEST_STOPS
/* The build that the tests run stops itself (SIGSTOP) the first time it reaches the point
 * that HALVEX_STOP_AT names, so that a test can deliver a signal just there. The program
 * built for users has no such stops and reads no such variable. */
static void test_stop_at(const char *aPoint)
{
    static int  sStopped = 0;
    const char *sAt = getenv("HALVEX_STOP_AT");
    if (!sStopped && sAt != NULL && strcmp(sAt, aPoint) == 0) {
        sStopped = 1;
        (void)raise(SIGSTOP);
    }
}
#else
#define test_stop_at(aPoint) ((void)0)
#endif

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

/* The report being written. mTemp is the new file beside the report that replaces it at
 * the end, or NULL when the report is written in place; mPlace is then the report itself,
 * its bytes kept until the check has run, and mFile a temporary file holding the new ones. */
struct report {
    FILE       *mFile;
    const char *mName;
    char       *mTemp;
    FILE       *mPlace;
    int         mExisted; /* whether there was a report before this run */
};

/* The new file's name for the signal handler, set while that file exists. */
static char *volatile gReportTemp = NULL;

/* The signals that end a run before its end; each takes the new file with it. */
static const int kEndingSignals[] = {SIGHUP, SIGINT, SIGTERM};

static void remove_report_temp(int aSignal)
{
    char *sTemp = gReportTemp;
    if (sTemp != NULL) {
        (void)unlink(sTemp);
    }
    /* The handler was reset on entry: the signal, blocked until it returns, then ends the
     * process as it would have. */
    (void)raise(aSignal);
}

#define ENDING_SIGNALS (sizeof(kEndingSignals) / sizeof(kEndingSignals[0]))

static void ending_signal_set(sigset_t *aSet)
{
    size_t i;
    sigemptyset(aSet);
    for (i = 0; i < ENDING_SIGNALS; i++) {
        sigaddset(aSet, kEndingSignals[i]);
    }
}

/* Has the ending signals call remove_report_temp; their set in *aSet. */
static void catch_ending_signals(sigset_t *aSet)
{
    struct sigaction sAction;
    size_t           i;
    memset(&sAction, 0, sizeof(sAction));
    sAction.sa_handler = remove_report_temp;
    sAction.sa_flags = SA_RESETHAND;
    sigemptyset(&sAction.sa_mask);
    for (i = 0; i < ENDING_SIGNALS; i++) {
        (void)sigaction(kEndingSignals[i], &sAction, NULL);
    }
    ending_signal_set(aSet);
}

/* The mode a new report gets: the earlier report's, or what fopen would give. */
static mode_t report_mode(const struct stat *aEarlier, int aExisted)
{
    mode_t sMask;
    if (aExisted) {
        return aEarlier->st_mode & 07777;
    }
    sMask = umask(0);
    (void)umask(sMask);
    return 0666 & ~sMask;
}

/* The report written in place: opened now, so that one which cannot be written stops the
 * run before it connects, and truncated only once the check has run (report_finish). A
 * report that was not there is created empty. */
static int report_open_in_place(struct report *aReport)
{
    int sFd = open(aReport->mName, O_RDWR | O_CREAT, 0666);
    if (sFd < 0) {
        return 0;
    }
    aReport->mPlace = fdopen(sFd, "r+");
    if (aReport->mPlace == NULL) {
        (void)close(sFd);
        return 0;
    }
    aReport->mFile = tmpfile();
    if (aReport->mFile == NULL) {
        fclose(aReport->mPlace);
        aReport->mPlace = NULL;
    }
    return aReport->mFile != NULL;
}

/* The check ran: the report written in place takes the bytes held for it. 0 when they
 * did not all reach it. */
static int report_write_in_place(struct report *aReport)
{
    char        sBuf[8192];
    size_t      sRead;
    struct stat sPlace;
    sigset_t    sEnding, sBefore;
    int         sWritten = fseek(aReport->mFile, 0, SEEK_SET) == 0 && fstat(fileno(aReport->mPlace), &sPlace) == 0;
    /* A device or a pipe has no length to cut; a file is cut to what follows. From the cut
     * until its last byte is in, the file holds neither the earlier report nor the new one,
     * so the signals that end a run wait (blocked) until the copy is done, and then end it
     * as they would have. A pipe or a device keeps nothing to lose, and a reader that
     * stops reading must not make the run deaf to them: it is written as it comes. */
    const int   sCut = sWritten && S_ISREG(sPlace.st_mode);
    if (sCut) {
        ending_signal_set(&sEnding);
        (void)sigprocmask(SIG_BLOCK, &sEnding, &sBefore);
        sWritten = ftruncate(fileno(aReport->mPlace), 0) == 0;
        test_stop_at("cut");
    }
    while (sWritten && (sRead = fread(sBuf, 1, sizeof(sBuf), aReport->mFile)) > 0) {
        sWritten = fwrite(sBuf, 1, sRead, aReport->mPlace) == sRead;
        test_stop_at("copy");
    }
    sWritten = sWritten && !ferror(aReport->mFile) && fflush(aReport->mPlace) == 0;
    if (sCut) {
        (void)sigprocmask(SIG_SETMASK, &sBefore, NULL);
    }
    return sWritten;
}

/* Whether the report, where its name leads now, is the key file opened as aKeyFile, by
 * the same path, a symbolic link or a hard link: writing it would replace the keys. A
 * terminal (or another character device) keeps no keys to lose and may serve as both. */
static int report_is_key_file(FILE *aKeyFile, const char *aOutName)
{
    struct stat sKey, sOut;
    return fstat(fileno(aKeyFile), &sKey) == 0 && !S_ISCHR(sKey.st_mode) && stat(aOutName, &sOut) == 0 &&
           sKey.st_dev == sOut.st_dev && sKey.st_ino == sOut.st_ino;
}

/* Opens the file the report is written to; 0 when it cannot be created. */
static int report_open(struct report *aReport, const char *aName)
{
    struct stat sEarlier;
    int         sFd = -1;
    memset(aReport, 0, sizeof(*aReport));
    aReport->mName = aName;
    aReport->mExisted = lstat(aName, &sEarlier) == 0;
    if (!aReport->mExisted || S_ISREG(sEarlier.st_mode)) {
        aReport->mTemp = malloc(strlen(aName) + sizeof(".XXXXXX"));
        if (aReport->mTemp != NULL) {
            sigset_t sEnding, sBefore;
            sprintf(aReport->mTemp, "%s.XXXXXX", aName);
            catch_ending_signals(&sEnding);
            /* No signal between the file's creation and the handler's knowing it. */
            (void)sigprocmask(SIG_BLOCK, &sEnding, &sBefore);
            sFd = mkstemp(aReport->mTemp);
            if (sFd >= 0) {
                gReportTemp = aReport->mTemp;
            }
            (void)sigprocmask(SIG_SETMASK, &sBefore, NULL);
        }
        if (sFd >= 0) {
            aReport->mFile = fchmod(sFd, report_mode(&sEarlier, aReport->mExisted)) == 0 ? fdopen(sFd, "w+") : NULL;
            if (aReport->mFile == NULL) {
                (void)close(sFd);
                (void)unlink(aReport->mTemp);
                gReportTemp = NULL;
            }
        }
        if (aReport->mFile != NULL) {
            return 1;
        }
        free(aReport->mTemp);
        aReport->mTemp = NULL;
    }
    return report_open_in_place(aReport);
}

static void report_forget_temp(struct report *aReport)
{
    gReportTemp = NULL;
    free(aReport->mTemp);
    aReport->mTemp = NULL;
}

/* The check ran: the new file replaces the report, or the report written in place takes
 * the new bytes. 0 when the report did not reach the disk whole; the earlier report then
 * stays, unless it is written in place and was cut already. */
static int report_finish(struct report *aReport)
{
    int sWritten = fflush(aReport->mFile) == 0 && (aReport->mTemp == NULL || fsync(fileno(aReport->mFile)) == 0);
    if (aReport->mPlace != NULL) {
        sWritten = sWritten && report_write_in_place(aReport);
        sWritten = fclose(aReport->mPlace) == 0 && sWritten;
    }
    sWritten = fclose(aReport->mFile) == 0 && sWritten;
    if (aReport->mTemp != NULL) {
        sWritten = sWritten && rename(aReport->mTemp, aReport->mName) == 0;
        if (!sWritten) {
            (void)unlink(aReport->mTemp);
        }
        report_forget_temp(aReport);
    }
    return sWritten;
}

/* The check did not run: an earlier report stays as it was; where there was none, the
 * report is left empty, as nothing was written yet. */
static void report_abandon(struct report *aReport)
{
    fclose(aReport->mFile);
    if (aReport->mPlace != NULL) {
        fclose(aReport->mPlace);
    }
    if (aReport->mTemp != NULL) {
        if (aReport->mExisted || rename(aReport->mTemp, aReport->mName) != 0) {
            (void)unlink(aReport->mTemp);
        }
        report_forget_temp(aReport);
    }
}

static void write_report_header(FILE *aOutFile)
{
    fprintf(aOutFile, "H_P_KEY         H_S_KEY         H_O_KEY         H_L_KEY         H_DELTA\n");
    fprintf(aOutFile, "-----------------------------------------------------------------------\n");
}

int main(int argc, char **argv)
{
    FILE         *sKeyFile = NULL;
    struct report sReport;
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
    if (report_is_key_file(sKeyFile, sOutName)) {
        fprintf(stderr, "fail to create file [%s]: it is the history key set file [%s]\n", sOutName, sKeyName);
        fclose(sKeyFile);
        return 1;
    }
    if (!report_open(&sReport, sOutName)) {
        fprintf(stderr, "fail to create file [%s]\n", sOutName);
        fclose(sKeyFile);
        return 1;
    }
    if (!db_connect()) {
        fclose(sKeyFile);
        report_abandon(&sReport);
        return 1;
    }
    write_report_header(sReport.mFile);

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
        fprintf(sReport.mFile, "%-15ld %-15ld %-15ld %-15ld %-15ld\n", s_h_p_key, s_h_s_key, s_h_o_key, s_h_l_key,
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
    if (!report_finish(&sReport)) {
        fprintf(stderr, "fail to write file [%s]\n", sOutName);
        sStatus = 1;
    }
    return sStatus;
}
