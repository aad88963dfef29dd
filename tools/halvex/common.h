/* halvex's helper unit: the connection to the server, its end, and two output helpers.
 *
 * db_connect reads DBUSER, DBPASS, PORT and HOST into fixed buffers (19, 19, 9 and 29
 * characters); a missing value, one that does not fit, a PORT that is not a port number
 * (1 to 65535) or a HOST holding ';' is refused with the variable's name before anything
 * is sent. The runtime keeps pointers to the
 * CONNECT's texts for the life of the connection, so they live in this unit's buffers. */
#ifndef HALVEX_COMMON_H
#define HALVEX_COMMON_H

#include "ulpLibInterface.h"

/* What precompiled code reads after a statement: the calling thread's result areas. */
#define SQLCODE  (*ulpGetSqlcode())
#define SQLSTATE (ulpGetSqlstate())
#define sqlca    (*ulpGetSqlca())

/* Zeroes a statement record, sets its kind and points it at the calling thread's result
 * areas and at the calling source file's option block. */
void esql_begin(ulpSqlStatement *aStmt, uint32_t aKind, const char *aOptions);
/* 1 when CONNECT and AUTOCOMMIT OFF both succeeded, else 0 after printing why. */
int db_connect(void);
/* 1 when DISCONNECT succeeded, else 0 after printing the failure. */
int db_disconnect(void);
/* Prints SQLCODE, SQLSTATE and the message of the last statement to standard output. */
void print_sql_result(void);
/* Prints to standard output and flushes it. */
void print_out(const char *aFormat, ...);
/* The local time of day as "YYYY/MM/DD HH:MM:SS.uuuuuu" in a static buffer; empty when
 * the local time cannot be converted. */
char *get_timestamp_str(void);

#endif /* HALVEX_COMMON_H */
