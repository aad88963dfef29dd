/* The export check: every exported function, declared here once more with the widths it
 * must have (fixed-width types, independent of the public header's own type names), and
 * taken by address. A missing name fails the link, a wrong width the compile (warnings
 * are errors). With --names the program lists the names for the symbol check, which
 * confirms they are exported unmangled. */
#include "zephcli.h"
#include "ulpLibInterface.h"

#include <stdio.h>
#include <string.h>

/* Four macro lists drive everything here, each row pairing a function name with its parameter
   types and, in the ESQL list, its return type. A declaring macro first turns each row into a
   function pointer type and a constant initialised from the library's function, so the type check
   is over before the program runs. A row macro then turns the same lists into one table of names
   and addresses. main walks that table, reports null addresses and, on request, prints the names.
   None of the listed functions is called, so a run needs no server or handles. */
typedef unsigned char uchar;

/* Each row hands the macro X a name and a parenthesised parameter list; the parentheses keep the
   inner commas from splitting the list into further macro arguments. Functions without parameters
   are written (void), because in C before C23 an empty pair of parentheses leaves the parameters
   unspecified and would match nearly anything. Rows in this list must return int16_t, since
   ULC_DECLARE fixes that type. A function that is left out is neither checked nor printed, so a
   new export needs its own row. A name may appear once across all four lists, because a second row
   would define its constant again. */
#define ULC_EXPORTS(X)                                                                                          \
    X(SQLAllocHandle, (int16_t, void *, void **))                                                               \
    X(SQLAllocHandleStd, (int16_t, void *, void **))                                                            \
    X(SQLFreeHandle, (int16_t, void *))                                                                         \
    X(SQLFreeStmt, (void *, uint16_t))                                                                          \
    X(SQLSetEnvAttr, (void *, int32_t, void *, int32_t))                                                        \
    X(SQLGetEnvAttr, (void *, int32_t, void *, int32_t, int32_t *))                                             \
    X(SQLSetConnectAttr, (void *, int32_t, void *, int32_t))                                                    \
    X(SQLGetConnectAttr, (void *, int32_t, void *, int32_t, int32_t *))                                         \
    X(SQLSetStmtAttr, (void *, int32_t, void *, int32_t))                                                       \
    X(SQLGetStmtAttr, (void *, int32_t, void *, int32_t, int32_t *))                                            \
    X(SQLSetDescField, (void *, int16_t, int16_t, void *, int32_t))                                             \
    X(SQLGetDescField, (void *, int16_t, int16_t, void *, int32_t, int32_t *))                                  \
    X(SQLGetDescRec, (void *, int16_t, uchar *, int16_t, int16_t *, int16_t *, int16_t *, int32_t *, int16_t *, \
                      int16_t *, int16_t *))                                                                    \
    X(SQLBindCol, (void *, uint16_t, int16_t, void *, int32_t, int32_t *))                                      \
    X(SQLBindParameter, (void *, uint16_t, int16_t, int16_t, int16_t, uint32_t, int16_t, void *, int32_t,       \
                         int32_t *))                                                                            \
    X(SQLDescribeCol, (void *, uint16_t, uchar *, int16_t, int16_t *, int16_t *, uint32_t *, int16_t *,         \
                       int16_t *))                                                                              \
    X(SQLDescribeParam, (void *, uint16_t, int16_t *, uint32_t *, int16_t *, int16_t *))                        \
    X(SQLEndTran, (int16_t, void *, int16_t))                                                                   \
    X(SQLPrepare, (void *, uchar *, int32_t))                                                                   \
    X(SQLExecDirect, (void *, uchar *, int32_t))                                                                \
    X(SQLExecute, (void *))                                                                                     \
    X(SQLNativeSql, (void *, uchar *, int32_t, uchar *, int32_t, int32_t *))                                    \
    X(SQLNumResultCols, (void *, int16_t *))                                                                    \
    X(SQLNumParams, (void *, int16_t *))                                                                        \
    X(SQLRowCount, (void *, int32_t *))                                                                         \
    X(SQLMoreResults, (void *))                                                                                 \
    X(SQLFetch, (void *))                                                                                       \
    X(SQLFetchScroll, (void *, int16_t, int32_t))                                                               \
    X(SQLExtendedFetch, (void *, uint16_t, int32_t, uint32_t *, uint16_t *))                                    \
    X(SQLCloseCursor, (void *))                                                                                 \
    X(SQLGetData, (void *, uint16_t, int16_t, void *, int32_t, int32_t *))                                      \
    X(SQLGetDiagField, (int16_t, void *, int16_t, int16_t, void *, int16_t, int16_t *))                         \
    X(SQLGetDiagRec, (int16_t, void *, int16_t, uchar *, int32_t *, uchar *, int16_t, int16_t *))               \
    X(SQLColAttribute, (void *, uint16_t, uint16_t, void *, int16_t, int16_t *, int32_t *))                     \
    X(SQLGetFunctions, (void *, uint16_t, uint16_t *))                                                          \
    X(SQLGetInfo, (void *, uint16_t, void *, int16_t, int16_t *))                                               \
    X(SQLConnectW, (void *, uint16_t *, int16_t, uint16_t *, int16_t, uint16_t *, int16_t))                     \
    X(SQLDriverConnectW, (void *, void *, uint16_t *, int16_t, uint16_t *, int16_t, int16_t *, uint16_t))       \
    X(SQLSetConnectAttrW, (void *, int32_t, void *, int32_t))                                                   \
    X(SQLGetConnectAttrW, (void *, int32_t, void *, int32_t, int32_t *))                                        \
    X(SQLSetConnectOptionW, (void *, uint16_t, uintptr_t))                                                      \
    X(SQLGetConnectOptionW, (void *, uint16_t, void *))                                                         \
    X(SQLSetStmtAttrW, (void *, int32_t, void *, int32_t))                                                      \
    X(SQLGetStmtAttrW, (void *, int32_t, void *, int32_t, int32_t *))                                           \
    X(SQLSetDescFieldW, (void *, int16_t, int16_t, void *, int32_t))                                            \
    X(SQLGetDescFieldW, (void *, int16_t, int16_t, void *, int32_t, int32_t *))                                 \
    X(SQLGetDescRecW, (void *, int16_t, uint16_t *, int16_t, int16_t *, int16_t *, int16_t *, int32_t *,        \
                       int16_t *, int16_t *, int16_t *))                                                        \
    X(SQLDescribeColW, (void *, uint16_t, uint16_t *, int16_t, int16_t *, int16_t *, uint32_t *, int16_t *,     \
                        int16_t *))                                                                             \
    X(SQLColAttributeW, (void *, uint16_t, uint16_t, void *, int16_t, int16_t *, int32_t *))                    \
    X(SQLColAttributesW, (void *, uint16_t, uint16_t, void *, int16_t, int16_t *, int32_t *))                   \
    X(SQLPrepareW, (void *, uint16_t *, int32_t))                                                               \
    X(SQLExecDirectW, (void *, uint16_t *, int32_t))                                                            \
    X(SQLNativeSqlW, (void *, uint16_t *, int32_t, uint16_t *, int32_t, int32_t *))                             \
    X(SQLGetDiagFieldW, (int16_t, void *, int16_t, int16_t, void *, int16_t, int16_t *))                        \
    X(SQLGetDiagRecW, (int16_t, void *, int16_t, uint16_t *, int32_t *, uint16_t *, int16_t, int16_t *))        \
    X(SQLErrorW, (void *, void *, void *, uint16_t *, int32_t *, uint16_t *, int16_t, int16_t *))               \
    X(SQLGetInfoW, (void *, uint16_t, void *, int16_t, int16_t *))                                              \
    X(SQLGetTypeInfoW, (void *, int16_t))                                                                       \
    X(SQLTablesW, (void *, uint16_t *, int16_t, uint16_t *, int16_t, uint16_t *, int16_t, uint16_t *, int16_t)) \
    X(SQLColumnsW, (void *, uint16_t *, int16_t, uint16_t *, int16_t, uint16_t *, int16_t, uint16_t *,          \
                    int16_t))                                                                                   \
    X(SQLStatisticsW, (void *, uint16_t *, int16_t, uint16_t *, int16_t, uint16_t *, int16_t, uint16_t,         \
                       uint16_t))                                                                               \
    X(SQLSpecialColumnsW, (void *, uint16_t, uint16_t *, int16_t, uint16_t *, int16_t, uint16_t *, int16_t,     \
                           uint16_t, uint16_t))                                                                 \
    X(SQLProcedureColumnsW, (void *, uint16_t *, int16_t, uint16_t *, int16_t, uint16_t *, int16_t, uint16_t *, \
                             int16_t))                                                                          \
    X(SQLProceduresW, (void *, uint16_t *, int16_t, uint16_t *, int16_t, uint16_t *, int16_t))                  \
    X(SQLForeignKeysW, (void *, uint16_t *, int16_t, uint16_t *, int16_t, uint16_t *, int16_t, uint16_t *,      \
                        int16_t, uint16_t *, int16_t, uint16_t *, int16_t))                                     \
    X(SQLPrimaryKeysW, (void *, uint16_t *, int16_t, uint16_t *, int16_t, uint16_t *, int16_t))                 \
    X(SQLTablePrivilegesW, (void *, uint16_t *, int16_t, uint16_t *, int16_t, uint16_t *, int16_t))             \
    X(SQLDataSourcesW, (void *, uint16_t, uint16_t *, int16_t, int16_t *, uint16_t *, int16_t, int16_t *))      \
    X(SQLSetCursorNameW, (void *, uint16_t *, int16_t))                                                         \
    X(SQLGetCursorNameW, (void *, uint16_t *, int16_t, int16_t *))                                              \
    X(SQLColumnPrivilegesW, (void *, uint16_t *, int16_t, uint16_t *, int16_t, uint16_t *, int16_t, uint16_t *, \
                             int16_t))                                                                          \
    X(SQLPutData, (void *, void *, int32_t))                                                                    \
    X(SQLParamData, (void *, void **))                                                                          \
    X(SQLSetPos, (void *, uint32_t, uint16_t, uint16_t))                                                        \
    X(SQLBulkOperations, (void *, int16_t))                                                                     \
    X(SQLCancel, (void *))                                                                                      \
    X(SQLDisconnect, (void *))                                                                                  \
    X(SQLAllocEnv, (void **))                                                                                   \
    X(SQLAllocConnect, (void *, void **))                                                                       \
    X(SQLAllocStmt, (void *, void **))                                                                          \
    X(SQLFreeEnv, (void *))                                                                                     \
    X(SQLFreeConnect, (void *))                                                                                 \
    X(SQLSetConnectOption, (void *, uint16_t, uintptr_t))                                                       \
    X(SQLGetConnectOption, (void *, uint16_t, void *))                                                          \
    X(SQLSetStmtOption, (void *, uint16_t, uintptr_t))                                                          \
    X(SQLGetStmtOption, (void *, uint16_t, void *))                                                             \
    X(SQLParamOptions, (void *, uint32_t, uint32_t *))                                                          \
    X(SQLSetScrollOptions, (void *, uint16_t, int32_t, uint16_t))                                               \
    X(SQLSetParam, (void *, uint16_t, int16_t, int16_t, uint32_t, int16_t, void *, int32_t *))                  \
    X(SQLBindParam, (void *, uint16_t, int16_t, int16_t, uint32_t, int16_t, void *, int32_t *))                 \
    X(SQLTransact, (void *, void *, uint16_t))                                                                  \
    X(SQLError, (void *, void *, void *, uchar *, int32_t *, uchar *, int16_t, int16_t *))                      \
    X(SQLColAttributes, (void *, uint16_t, uint16_t, void *, int16_t, int16_t *, int32_t *))                    \
    X(SQLConnect, (void *, uchar *, int16_t, uchar *, int16_t, uchar *, int16_t))                               \
    X(SQLDriverConnect, (void *, void *, uchar *, int16_t, uchar *, int16_t, int16_t *, uint16_t))              \
    X(SQLDataSources, (void *, uint16_t, uchar *, int16_t, int16_t *, uchar *, int16_t, int16_t *))             \
    X(SQLSetCursorName, (void *, uchar *, int16_t))                                                             \
    X(SQLGetCursorName, (void *, uchar *, int16_t, int16_t *))                                                  \
    X(SQLColumnPrivileges, (void *, uchar *, int16_t, uchar *, int16_t, uchar *, int16_t, uchar *, int16_t))    \
    X(SQLCopyDesc, (void *, void *))                                                                            \
    X(SQLSetDescRec, (void *, int16_t, int16_t, int16_t, int32_t, int16_t, int16_t, void *, int32_t *, int32_t *)) \
    X(SQLGetLobLength, (void *, uint64_t, int16_t, uint32_t *))                                                 \
    X(SQLGetLob, (void *, int16_t, uint64_t, uint32_t, uint32_t, int16_t, void *, uint32_t, uint32_t *))        \
    X(SQLPutLob, (void *, int16_t, uint64_t, uint32_t, uint32_t, int16_t, void *, uint32_t))                    \
    X(SQLFreeLob, (void *, uint64_t))                                                                           \
    X(SQLTrimLob, (void *, int16_t, uint64_t, uint32_t))                                                        \
    X(SQLBindFileToCol, (void *, int16_t, uchar *, int32_t *, uint32_t *, int32_t, int32_t *))                 \
    X(SQLBindFileToParam, (void *, uint16_t, int16_t, uchar *, int32_t *, uint32_t *, int32_t, int32_t *))      \
    X(SQLGetPlan, (void *, uchar **))                                                                           \
    X(SQLNumRows, (void *, int32_t *))                                                                          \
    X(SQLDumpDataSources, (void))                                                                               \
    X(SQLDumpDataSourceFromName, (uchar *))                                                                     \
    X(SQLPrepareByName, (void *, uchar *, int32_t, uchar *))                                                    \
    X(SQLBindParameterByNameBeta,                                                                               \
      (void *, uchar *, uint16_t, int16_t, int16_t, int16_t, uint32_t, int16_t, void *, int32_t, int32_t *))    \
    X(SQLGetTypeInfo, (void *, int16_t))                                                                        \
    X(SQLTables, (void *, uchar *, int16_t, uchar *, int16_t, uchar *, int16_t, uchar *, int16_t))              \
    X(SQLColumns, (void *, uchar *, int16_t, uchar *, int16_t, uchar *, int16_t, uchar *, int16_t))             \
    X(SQLStatistics, (void *, uchar *, int16_t, uchar *, int16_t, uchar *, int16_t, uint16_t, uint16_t))        \
    X(SQLSpecialColumns, (void *, uint16_t, uchar *, int16_t, uchar *, int16_t, uchar *, int16_t, uint16_t,     \
                          uint16_t))                                                                            \
    X(SQLProcedureColumns, (void *, uchar *, int16_t, uchar *, int16_t, uchar *, int16_t, uchar *, int16_t))    \
    X(SQLProcedures, (void *, uchar *, int16_t, uchar *, int16_t, uchar *, int16_t))                            \
    X(SQLForeignKeys, (void *, uchar *, int16_t, uchar *, int16_t, uchar *, int16_t, uchar *, int16_t, uchar *, \
                       int16_t, uchar *, int16_t))                                                              \
    X(SQLPrimaryKeys, (void *, uchar *, int16_t, uchar *, int16_t, uchar *, int16_t))                           \
    X(SQLTablePrivileges, (void *, uchar *, int16_t, uchar *, int16_t, uchar *, int16_t))

/* For the row SQLFreeStmt this gives the type SQLFreeStmtFn, a pointer to a function taking (void
   *, uint16_t) and returning int16_t, and the constant kFnSQLFreeStmt initialised with
   SQLFreeStmt. The initialiser must stay without a cast: the compiler compares the header's
   declaration with the typedef only there, and a cast would silence it. The comparison is stricter
   than size alone, so int32_t against uint32_t, or uchar * against uint16_t *, is a mismatch too.
   The semicolons belong to the macro, which is why its uses carry none. */
#define ULC_DECLARE(aName, aArgs)                                                                               \
    typedef int16_t(*aName##Fn) aArgs;                                                                          \
    static const aName##Fn kFn##aName = aName;
/* Expanding the list at file scope creates one typedef and one static constant for each row. The
   public headers must already be included, as the initialisers name the library's functions, and
   the constants must exist before kExports, which reads them. Length and indicator pointers stay
   32 bits wide whatever the pointer size: SQLBindCol ends in int32_t and int32_t *. The old option
   setters such as SQLSetConnectOption take uintptr_t instead, so that one parameter can carry
   either a number or a pointer. SQLPrepare and SQLPrepareW show the text difference, uchar *
   against uint16_t *, with the same int32_t length. */
ULC_EXPORTS(ULC_DECLARE)

/* The XA resource-manager functions return an XA code (int) and take the XA standard's
 * long flags and counts, 64 bits wide here as the 152-byte XID needs. */
#define ULC_XA_EXPORTS(X)                                                                                       \
    X(ulxXaOpen, (char *, int32_t, int64_t))                                                                    \
    X(ulxXaClose, (char *, int32_t, int64_t))                                                                   \
    X(ulxXaStart, (XID *, int32_t, int64_t))                                                                    \
    X(ulxXaEnd, (XID *, int32_t, int64_t))                                                                      \
    X(ulxXaRollback, (XID *, int32_t, int64_t))                                                                 \
    X(ulxXaPrepare, (XID *, int32_t, int64_t))                                                                  \
    X(ulxXaCommit, (XID *, int32_t, int64_t))                                                                   \
    X(ulxXaRecover, (XID *, int64_t, int32_t, int64_t))                                                         \
    X(ulxXaForget, (XID *, int32_t, int64_t))                                                                   \
    X(ulxXaComplete, (int32_t *, int32_t *, int32_t, int64_t))                                                  \
    X(ulxXaHeuristicCompleted, (XID *, int32_t, int64_t))                                                       \
    X(ulxXaFree, (char *, int32_t, int64_t))

/* The connection pool's functions; the attribute value is pointer-wide. */
#define ULC_CPOOL_EXPORTS(X)                                                                                    \
    X(SQLCPoolAllocHandle, (void **))                                                                           \
    X(SQLCPoolFreeHandle, (void *))                                                                             \
    X(SQLCPoolSetAttr, (void *, int32_t, void *, int32_t))                                                      \
    X(SQLCPoolGetAttr, (void *, int32_t, void *, int32_t, int32_t *))                                           \
    X(SQLCPoolInitialize, (void *))                                                                             \
    X(SQLCPoolFinalize, (void *))                                                                               \
    X(SQLCPoolGetConnection, (void *, void **))                                                                 \
    X(SQLCPoolReturnConnection, (void *, void *))
ULC_CPOOL_EXPORTS(ULC_DECLARE)

#define ULC_XA_DECLARE(aName, aArgs)                                                                            \
    typedef int32_t(*aName##Fn) aArgs;                                                                          \
    static const aName##Fn kFn##aName = aName;
ULC_XA_EXPORTS(ULC_XA_DECLARE)

#define ULC_ESQL_EXPORTS(X)                                                                                     \
    X(ulpDoEmsql, int32_t, (char *, ulpSqlStatement *, void *))                                                 \
    X(ulpGetSqlca, ulpSqlca *, (void))                                                                          \
    X(ulpGetSqlcode, int32_t *, (void))                                                                         \
    X(ulpGetSqlstate, char *, (void))                                                                           \
    X(ulpShortIsNull, int32_t, (int16_t *))                                                                     \
    X(ulpIntIsNull, int32_t, (int32_t *))                                                                       \
    X(ulpLongIsNull, int32_t, (int64_t *))                                                                      \
    X(ulpFloatIsNull, int32_t, (float *))                                                                       \
    X(ulpDoubleIsNull, int32_t, (double *))                                                                     \
    X(ulpNumericToLong, int64_t, (ulpNumericStruct *))                                                          \
    X(ulpNumericToDouble, double, (ulpNumericStruct *))                                                         \
    X(SQLSQLDAAlloc, SQLDA *, (int32_t))                                                                        \
    X(SQLSQLDAFree, void, (SQLDA *))                                                                            \
    X(ulpGetStmtOption, int32_t, (ulpSqlStatement *, int32_t))                                                  \
    X(ulpAlign, uint64_t, (uint64_t, uint32_t))

#define ULC_ESQL_DECLARE(aName, aReturn, aArgs)                                                                 \
    typedef aReturn(*aName##Fn) aArgs;                                                                          \
    static const aName##Fn kFn##aName = aName;
ULC_ESQL_EXPORTS(ULC_ESQL_DECLARE)

typedef void (*AnyFn)(void);
/* Makes one initialiser of the table: the row SQLFetch becomes {"SQLFetch", (AnyFn)kFnSQLFetch}
   and a comma. That trailing comma lets several lists stand side by side in kExports with nothing
   between them, and C accepts it after the last element as well. The cast is needed because every
   constant has its own pointer type while the table has a single one; it hides no mismatch, as the
   uncast initialiser of the constant was checked earlier. aArgs is unused here, which is why the
   same macro serves the int16_t lists and the XA list alike. */
#define ULC_ROW(aName, aArgs) {#aName, (AnyFn)kFn##aName},
/* The ESQL rows carry three arguments, with the return type in the middle, because those functions
   return anything from void to double or a pointer. A macro with two parameters can't take such
   rows, so they need this twin of ULC_ROW. It drops both types and yields the same kind of
   element: ulpAlign becomes {"ulpAlign", (AnyFn)kFnulpAlign}. */
#define ULC_ESQL_ROW(aName, aReturn, aArgs) {#aName, (AnyFn)kFn##aName},
/* One table over all four lists, in the order main API, connection pool, XA, ESQL; its first entry
   is SQLAllocHandle and its last is ulpAlign. Its length comes from the initialisers, so adding a
   row to a list extends the declarations, the null test and the printed names together. A whole
   new list needs two more steps by hand: a declaring expansion above this point, and a row
   expansion inside these braces. With only the first step its functions would be type checked but
   never printed. */
static const struct {
    /* The spelling from the list row, made by the # operator, which doesn't expand its operand. It
       is a string literal with static lifetime, so nothing frees it. */
    const char *mName;
    /* Held only to be compared with NULL. C allows a function pointer to be converted to another
       function pointer type and back, but a call through the wrong type is undefined behaviour.
       Code that wants to call an entry has to cast it back to its real type first, for example
       SQLFetchFn for SQLFetch. */
    AnyFn       mAddress;
} kExports[] = {ULC_EXPORTS(ULC_ROW) ULC_CPOOL_EXPORTS(ULC_ROW) ULC_XA_EXPORTS(ULC_ROW) ULC_ESQL_EXPORTS(ULC_ESQL_ROW)};

/* Runs through kExports once and returns 0 when every address is set, 1 when at least one is null.
   Names go to standard output and complaints to standard error, so a script can read the list
   without error text mixed into it. Keep any new diagnostics on standard error for the same
   reason, since an extra line on standard output would look like another exported name. */
int main(int aArgc, char **aArgv)
{
    /* The count is tested first because with no arguments aArgv[1] is a null pointer, which strcmp
       must not be given; && stops before the call. Only the first argument is looked at and it
       must match exactly, so "--name" or a "--names" in second place leaves sNames at 0. Such
       arguments raise no error: the program still does its null test and just prints no names. */
    int sNames = aArgc > 1 && strcmp(aArgv[1], "--names") == 0;
    int sMissing = 0;
    /* Dividing the size of the whole array by the size of one element gives the number of rows, so
       no count has to be kept in step with the lists. With 8-byte pointers an element takes 16
       bytes, and a table of 48 bytes would give 3 rounds. This works because kExports is a true
       array in this scope; passed to a function it would decay to a pointer and the division would
       give a wrong count. */
    for (size_t i = 0; i < sizeof(kExports) / sizeof(kExports[0]); i++) {
        /* An ordinary unresolved name already stops the link, so this test is a second line for
           cases where the link succeeds and the address is still null, as an undefined weak symbol
           can be on ELF systems. The loop goes on after a hit, so one run reports every null entry
           and not just the first. */
        if (kExports[i].mAddress == NULL) {
            fprintf(stderr, "no address: %s\n", kExports[i].mName);
            sMissing = 1;
        }
        /* Stands apart from the null test, so a name with a null address is still listed and the
           output always covers the full table. Each name gets a line of its own, in table order
           and with no heading, which suits comparison with a symbol listing. Without the switch a
           successful run prints nothing. */
        if (sNames) {
            printf("%s\n", kExports[i].mName);
        }
    }
    /* Becomes the exit status. Once set to 1 the flag is never cleared, so a later good entry
       can't hide an earlier null one. Printing the names doesn't affect it. */
    return sMissing;
}
