// The state tables of environments, connections and statements. Each kind's rows are
// written as a default row and the rows that differ from it, cell by cell in state order:
// a cell is the two-digit number of its state function ("NI" for a function that does
// not exist), optionally followed by "/" and the error it carries. The tables the frame
// reads are built from these rows at compile time; a cell that does not parse stops the
// build.

#include "ul/uln/ulnStateMachine.h"

#include <cstddef>

namespace {

// Turns text rows into the constant state tables of the three handle kinds. buildTables calls
// buildTable once per kind, which gives each function id the kind's default row and then
// overwrites the listed ones. parseRow does the reading, checking function numbers against
// ulnStateFuncNamed and error names against kErrorNames. A failure comes back as false into
// mParsed, which a static_assert tests. The public references near the end expose the result, so a
// reader needs no start call first, and a last check ties the state function list's numbers to
// their places.
struct StateRow {
    uint32_t    mFuncID;
    const char *mName;
    const char *mCells;
};

/* ---- environments: E0, E1, E2 ---- */

constexpr const char *kEnvDefault = "00/IH | 00/IH | 00";

// Three cells a row. The SQLAllocHandle row "00/IH | 90 | 00" becomes {0, ULN_EI_INVALID_HANDLE},
// {90, ULN_EI_NONE}, {0, ULN_EI_NONE}. A bare 00 allows the call without a transition, because
// ulnSFID_00 returns 0 when the cell has no error. Rows here and in the other two lists must stand
// in rising order of the id's numeric value, whatever their names suggest.
constexpr StateRow kEnvRows[] = {
    {.mFuncID = ULN_FID_ALLOCHANDLE, .mName = "SQLAllocHandle", .mCells = "00/IH | 90 | 00"},
    {.mFuncID = 12, .mName = "(no entry point)", .mCells = "00/IH | 91 | 91"},
    {.mFuncID = ULN_FID_ENDTRAN, .mName = "SQLEndTran", .mCells = "00 | NI | NI"},
    {.mFuncID = ULN_FID_FREEHANDLE_ENV, .mName = "SQLFreeHandle (environment)", .mCells = "00/IH | 94 | 00/HY010"},
    {.mFuncID = ULN_FID_FREEHANDLE_DBC, .mName = "SQLFreeHandle (connection)", .mCells = "00/IH | 00/IH | 95"},
    {.mFuncID = ULN_FID_GETENVATTR, .mName = "SQLGetEnvAttr", .mCells = "00/IH | 91 | 00"},
    {.mFuncID = ULN_FID_SETENVATTR, .mName = "SQLSetEnvAttr", .mCells = "00/IH | 96 | 00/HY011"},
};

/* ---- connections: C0 to C6 ---- */

constexpr const char *kDbcDefault = "00/IH | 00/IH | 00/IH | 00/IH | 00/IH | 00/IH | 00/IH";

// Seven cells a row. A function left out of this list answers invalid handle in each state through
// kDbcDefault, so a call that locks a connection needs a row of its own. SQLDisconnect shows the
// usual mix: 08003 in C2, function 67 in C3 to C5, and 25000 in C6.
constexpr StateRow kDbcRows[] = {
    {.mFuncID = ULN_FID_ALLOCHANDLE, .mName = "SQLAllocHandle",
     .mCells = "00/IH | 00/IH | 60 | 60 | 61 | 00 | 00"},
    {.mFuncID = ULN_FID_CONNECT, .mName = "SQLConnect",
     .mCells = "00/IH | 00/IH | 85 | 00/08002 | 00/08002 | 00/08002 | 00/08002"},
    {.mFuncID = ULN_FID_DRIVERCONNECT, .mName = "SQLDriverConnect",
     .mCells = "00/IH | 00/IH | 68 | 00/08002 | 00/08002 | 00/08002 | 00/08002"},
    {.mFuncID = ULN_FID_DISCONNECT, .mName = "SQLDisconnect",
     .mCells = "00/IH | 00/IH | 00/08003 | 67 | 67 | 67 | 00/25000"},
    {.mFuncID = ULN_FID_ENDTRAN, .mName = "SQLEndTran",
     .mCells = "00 | 00 | 00 | 00 | 00 | 70 | 00"},
    {.mFuncID = ULN_FID_EXECDIRECT, .mName = "SQLExecDirect",
     .mCells = "00/IH | 00/IH | 00/IH | 00/IH | 00/IH | 70 | 00"},
    {.mFuncID = ULN_FID_EXECUTE, .mName = "SQLExecute",
     .mCells = "00/IH | 00/IH | 00/IH | 00/IH | 00/IH | 70 | 00"},
    {.mFuncID = ULN_FID_FREEHANDLE_DBC, .mName = "SQLFreeHandle (connection)",
     .mCells = "00/IH | 00/IH | 71 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010"},
    {.mFuncID = ULN_FID_FREEHANDLE_STMT, .mName = "SQLFreeHandle (statement)",
     .mCells = "00/IH | 00/IH | 00/IH | 00/IH | 00/IH | 74 | 75"},
    {.mFuncID = ULN_FID_FREEHANDLE_DESC, .mName = "SQLFreeHandle (descriptor)",
     .mCells = "00/IH | 00/IH | 00/IH | 00/IH | 00 | 00 | 00"},
    {.mFuncID = ULN_FID_FREESTMT, .mName = "SQLFreeStmt",
     .mCells = "00/IH | 00/IH | 00/IH | 00/IH | 00/IH | 00 | 76"},
    {.mFuncID = ULN_FID_GETCONNECTATTR, .mName = "SQLGetConnectAttr",
     .mCells = "00/IH | 00/IH | 77 | 00/HY010 | 00 | 00 | 00"},
    {.mFuncID = ULN_FID_GETFUNCTIONS, .mName = "SQLGetFunctions",
     .mCells = "00/IH | 00/IH | 00/HY010 | 00/HY010 | 00 | 00 | 00"},
    {.mFuncID = ULN_FID_GETINFO, .mName = "SQLGetInfo",
     .mCells = "00/IH | 00/IH | 78 | 00/08003 | 00 | 00 | 00"},
    {.mFuncID = ULN_FID_GETTYPEINFO, .mName = "SQLGetTypeInfo",
     .mCells = "00/IH | 00/IH | 00/IH | 00/IH | 00/IH | 65 | 00"},
    {.mFuncID = ULN_FID_NATIVESQL, .mName = "SQLNativeSql",
     .mCells = "00/IH | 00/IH | 00/08003 | 00/08003 | 00 | 00 | 00"},
    {.mFuncID = ULN_FID_SETCONNECTATTR, .mName = "SQLSetConnectAttr",
     .mCells = "00/IH | 00/IH | 82 | 00/HY010 | 83 | 83 | 84"},
    {.mFuncID = ULN_FID_TABLES, .mName = "SQLTables",
     .mCells = "00/IH | 00/IH | 00/IH | 00/IH | 00/IH | 65 | 00"},
    {.mFuncID = ULN_FID_COLUMNS, .mName = "SQLColumns",
     .mCells = "00/IH | 00/IH | 00/IH | 00/IH | 00/IH | 65 | 00"},
};

/* ---- statements: S0 to S12 ---- */

constexpr const char *kStmtDefault =
    "00/IH | 00/IH | 00/IH | 00/IH | 00/IH | 00/IH | 00/IH | 00/IH | 00/IH | 00/IH | 00/IH | 00/IH | 00/IH";

// Thirteen cells a row. In S11 and S12 a plain 01 and 01/HY010 refuse alike, since ulnSFID_01
// falls back to the sequence error when its cell has none; 00 without an error would instead let
// the call through. SQLFetch reads as 24000 in S4, function 24 in S5, function 25 in S6 and HY010
// from S7 on.
constexpr StateRow kStmtRows[] = {
    {.mFuncID = ULN_FID_ALLOCHANDLE, .mName = "SQLAllocHandle",
     .mCells = "00/IH | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00"},
    {.mFuncID = ULN_FID_BINDCOL, .mName = "SQLBindCol",
     .mCells = "00/IH | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010"},
    {.mFuncID = ULN_FID_BINDPARAMETER, .mName = "SQLBindParameter",
     .mCells = "00/IH | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010"},
    {.mFuncID = ULN_FID_BULKOPERATIONS, .mName = "SQLBulkOperations",
     .mCells = "00/IH | 00/HY010 | 00/HY010 | 00/HY010 | 00/24000 | 02 | 02 | 00/HY010 | 03/HY010 | 03/HY010 | 03/HY010 | 00/HY010 | 00/HY010"},
    {.mFuncID = ULN_FID_CANCEL, .mName = "SQLCancel",
     .mCells = "00/IH | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 03 | 03 | 03 | 00/HY010 | 00/HY010"},
    {.mFuncID = ULN_FID_CLOSECURSOR, .mName = "SQLCloseCursor",
     .mCells = "00/IH | 00/24000 | 00/24000 | 00/24000 | 00/24000 | 05 | 05 | 05 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010"},
    {.mFuncID = ULN_FID_COLATTRIBUTE, .mName = "SQLColAttribute",
     .mCells = "00/IH | 00/HY010 | NI | 07 | 00/24000 | 07 | 07 | 07 | 00/HY010 | 00/HY010 | 00/HY010 | 01 | 01"},
    {.mFuncID = ULN_FID_DRIVERCONNECT, .mName = "SQLDriverConnect",
     .mCells = "00/08002 | 00/08002 | 00/08002 | 00/08002 | 00/08002 | 00/08002 | 00/08002 | 00/08002 | 00/08002 | 00/08002 | 00/08002 | 00/08002 | 00/08002"},
    // In S2 the core decides: a deferred prepare may yet describe columns, and the core
    // refuses a statement without any with 07005.
    {.mFuncID = ULN_FID_DESCRIBECOL, .mName = "SQLDescribeCol",
     .mCells = "00/IH | 00/HY010 | 07 | 07 | 00/24000 | 07 | 07 | 07 | 00/HY010 | 00/HY010 | 00/HY010 | 01 | 01"},
    {.mFuncID = ULN_FID_DESCRIBEPARAM, .mName = "SQLDescribeParam",
     .mCells = "00/IH | 00/HY010 | 07 | 07 | 00 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 01 | 01"},
    // No call enters a statement with this row: it records where SQLEndTran on the
    // connection is refused, which is where ulnDbcHasBusyStmt finds a statement busy.
    {.mFuncID = ULN_FID_ENDTRAN, .mName = "SQLEndTran",
     .mCells = "00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010"},
    {.mFuncID = ULN_FID_EXECDIRECT, .mName = "SQLExecDirect",
     .mCells = "00/IH | 16 | 17 | 17 | 18 | 00/24000 | 00/24000 | 00/24000 | 00/HY010 | 00/HY010 | 00/HY010 | 01 | 00"},
    {.mFuncID = ULN_FID_EXECUTE, .mName = "SQLExecute",
     .mCells = "00/IH | 00/HY010 | 19 | 20 | 21 | 22 | 23 | 22 | 00/HY010 | 00/HY010 | 00/HY010 | 01 | 01"},
    {.mFuncID = ULN_FID_FETCH, .mName = "SQLFetch",
     .mCells = "00/IH | 00/HY010 | 00/HY010 | 00/HY010 | 00/24000 | 24 | 25 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010"},
    {.mFuncID = ULN_FID_FETCHSCROLL, .mName = "SQLFetchScroll",
     .mCells = "00/IH | 00/HY010 | 00/HY010 | 00/HY010 | 00/24000 | 24 | 25 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010"},
    {.mFuncID = ULN_FID_EXTENDEDFETCH, .mName = "SQLExtendedFetch",
     .mCells = "00/IH | 00/HY010 | 00/HY010 | 00/HY010 | 00/24000 | 24 | 25 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010"},
    {.mFuncID = ULN_FID_FOREIGNKEYS, .mName = "SQLForeignKeys",
     .mCells = "00/IH | 08 | 09 | 09 | 10 | 00/24000 | 00/24000 | 00/24000 | 00/HY010 | 00/HY010 | 00/HY010 | 01 | 01"},
    {.mFuncID = ULN_FID_FREEHANDLE_STMT, .mName = "SQLFreeHandle (statement)",
     .mCells = "00/IH | 26 | 26 | 26 | 26 | 26 | 26 | 26 | 26/HY010 | 26/HY010 | 26/HY010 | 26/HY010 | 26/HY010"},
    {.mFuncID = ULN_FID_FREESTMT, .mName = "SQLFreeStmt",
     .mCells = "00/IH | 00 | 00 | 00 | 27 | 28 | 28 | 28 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010"},
    {.mFuncID = ULN_FID_GETDATA, .mName = "SQLGetData",
     .mCells = "00/IH | 00/HY010 | 00/HY010 | 00/HY010 | 00/24000 | 00/24000 | 29 | 29 | 00/HY010 | 00/HY010 | 00/HY010 | 01/HY010 | 01/HY010"},
    {.mFuncID = ULN_FID_GETFUNCTIONS, .mName = "SQLGetFunctions",
     .mCells = "00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00"},
    {.mFuncID = ULN_FID_GETSTMTATTR, .mName = "SQLGetStmtAttr",
     .mCells = "00/IH | 36/24000 | 36/24000 | 36/24000 | 36/24000 | 36/24000 | 37 | 38 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010"},
    {.mFuncID = ULN_FID_GETTYPEINFO, .mName = "SQLGetTypeInfo",
     .mCells = "00/IH | 08 | 09 | 09 | 10 | 00/24000 | 00/24000 | 00/24000 | 00/HY010 | 00/HY010 | 00/HY010 | 01 | 01"},
    {.mFuncID = ULN_FID_MORERESULTS, .mName = "SQLMoreResults",
     .mCells = "00/IH | 00 | 00 | 00 | 39 | 40 | 40 | 40 | 00/HY010 | 00/HY010 | 00/HY010 | 01 | 01"},
    {.mFuncID = ULN_FID_NUMPARAMS, .mName = "SQLNumParams",
     .mCells = "00/IH | 00/HY010 | 07 | 07 | 07 | 07 | 07 | 07 | 00/HY010 | 00/HY010 | 00/HY010 | 01 | 01"},
    {.mFuncID = ULN_FID_NUMRESULTCOLS, .mName = "SQLNumResultCols",
     .mCells = "00/IH | 00/HY010 | 07 | 07 | 07 | 07 | 07 | 07 | 00/HY010 | 00/HY010 | 00/HY010 | 01 | 01"},
    {.mFuncID = ULN_FID_PARAMDATA, .mName = "SQLParamData",
     .mCells = "00/IH | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 41 | 86 | 42 | 01/HY010 | 01/HY010"},
    {.mFuncID = ULN_FID_PREPARE, .mName = "SQLPrepare",
     .mCells = "00/IH | 43 | 44 | 44 | 45 | 00/24000 | 00/24000 | 00/24000 | 00/HY010 | 00/HY010 | 00/HY010 | 01 | 01"},
    {.mFuncID = ULN_FID_PRIMARYKEYS, .mName = "SQLPrimaryKeys",
     .mCells = "00/IH | 08 | 09 | 09 | 10 | 00/24000 | 00/24000 | 00/24000 | 00/HY010 | 00/HY010 | 00/HY010 | 01 | 01"},
    {.mFuncID = ULN_FID_PROCEDURECOLUMNS, .mName = "SQLProcedureColumns",
     .mCells = "00/IH | 08 | 09 | 09 | 10 | 00/24000 | 00/24000 | 00/24000 | 00/HY010 | 00/HY010 | 00/HY010 | 01 | 01"},
    {.mFuncID = ULN_FID_PROCEDURES, .mName = "SQLProcedures",
     .mCells = "00/IH | 08 | 09 | 09 | 10 | 00/24000 | 00/24000 | 00/24000 | 00/HY010 | 00/HY010 | 00/HY010 | 01 | 01"},
    {.mFuncID = ULN_FID_PUTDATA, .mName = "SQLPutData",
     .mCells = "00/IH | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 46 | 47 | 01/HY010 | 01/HY010"},
    {.mFuncID = ULN_FID_ROWCOUNT, .mName = "SQLRowCount",
     .mCells = "00/IH | 00/HY010 | 00/HY010 | 00/HY010 | 00 | 00 | 00 | 00 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010"},
    {.mFuncID = ULN_FID_SETDESCFIELD, .mName = "SQLSetDescField",
     .mCells = "00/IH | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010"},
    {.mFuncID = ULN_FID_SETPOS, .mName = "SQLSetPos",
     .mCells = "00/IH | 00/HY010 | 00/HY010 | 00/HY010 | 00/24000 | 00/24000 | 49 | 49 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010"},
    {.mFuncID = ULN_FID_SETSTMTATTR, .mName = "SQLSetStmtAttr",
     .mCells = "00/IH | 00 | 50/HY011 | 50/HY011 | 50/24000 | 50/24000 | 50/24000 | 50/24000 | 51 | 51 | 51 | 51 | 51"},
    {.mFuncID = ULN_FID_SPECIALCOLUMNS, .mName = "SQLSpecialColumns",
     .mCells = "00/IH | 08 | 09 | 09 | 10 | 00/24000 | 00/24000 | 00/24000 | 00/HY010 | 00/HY010 | 00/HY010 | 01 | 01"},
    {.mFuncID = ULN_FID_STATISTICS, .mName = "SQLStatistics",
     .mCells = "00/IH | 08 | 09 | 09 | 10 | 00/24000 | 00/24000 | 00/24000 | 00/HY010 | 00/HY010 | 00/HY010 | 01 | 01"},
    {.mFuncID = ULN_FID_TABLEPRIVILEGES, .mName = "SQLTablePrivileges",
     .mCells = "00/IH | 08 | 09 | 09 | 10 | 00/24000 | 00/24000 | 00/24000 | 00/HY010 | 00/HY010 | 00/HY010 | 01 | 01"},
    {.mFuncID = ULN_FID_TABLES, .mName = "SQLTables",
     .mCells = "00/IH | 08 | 09 | 09 | 10 | 00/24000 | 00/24000 | 00/24000 | 00/HY010 | 00/HY010 | 00/HY010 | 01 | 01"},
    {.mFuncID = ULN_FID_COLUMNS, .mName = "SQLColumns",
     .mCells = "00/IH | 08 | 09 | 09 | 10 | 00/24000 | 00/24000 | 00/24000 | 00/HY010 | 00/HY010 | 00/HY010 | 01 | 01"},
    {.mFuncID = ULN_FID_BINDFILETOCOL, .mName = "SQLBindFileToCol",
     .mCells = "00/IH | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010"},
    {.mFuncID = ULN_FID_BINDFILETOPARAM, .mName = "SQLBindFileToParam",
     .mCells = "00/IH | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010"},
    {.mFuncID = ULN_FID_GETLOB, .mName = "SQLGetLob",
     .mCells = "00/IH | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00/HY010 | 00/HY010"},
    {.mFuncID = ULN_FID_PUTLOB, .mName = "SQLPutLob",
     .mCells = "00/IH | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00/HY010 | 00/HY010"},
    {.mFuncID = ULN_FID_GETLOBLENGTH, .mName = "SQLGetLobLength",
     .mCells = "00/IH | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00/HY010 | 00/HY010"},
    {.mFuncID = ULN_FID_FREELOB, .mName = "SQLFreeLob",
     .mCells = "00/IH | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00/HY010 | 00/HY010"},
    {.mFuncID = ULN_FID_GETPLAN, .mName = "SQLGetPlan",
     .mCells = "00/IH | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00"},
    {.mFuncID = ULN_FID_TRIMLOB, .mName = "SQLTrimLob",
     .mCells = "00/IH | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00/HY010 | 00/HY010"},
};

/* ---- the parser ---- */

// A cell of "NI" takes the first number whose function is ulnSF_NotImplemented.
constexpr uint32_t kNotImplementedNumber = 4;

// Ties the error text a cell may carry after its slash to the code stored in mErrorCode.
struct ErrorName {
    const char *mName;
    uint32_t    mCode;
};

// An error must be listed here before a row can use it, or parseRow rejects that row. The names
// must stay distinct, because the search runs through the whole list and the last match would win.
constexpr ErrorName kErrorNames[] = {
    {"IH", ULN_EI_INVALID_HANDLE},       {"HY010", ULN_EI_HY010_SEQUENCE},    {"24000", ULN_EI_24000_CURSOR},
    {"08002", ULN_EI_08002_NAME_IN_USE}, {"08003", ULN_EI_08003_NO_CONNECTION}, {"07005", ULN_EI_07005_NOT_CURSOR},
    {"25000", ULN_EI_25000_TRANSACTION}, {"HY011", ULN_EI_HY011_NOT_NOW},
};

// Compares a piece of a row, which has no terminator of its own, with a complete name. The caller
// ends the piece before any terminator, so a shorter name differs at its own end and the loop
// stops there without reading past it.
constexpr bool sameText(const char *aText, size_t aLength, const char *aName)
{
    size_t i = 0;
    for (; i < aLength; i++) {
        if (aName[i] != aText[i]) {
            return false;
        }
    }
    // The name has to end where the piece ends, so a prefix is no match: "HY01" agrees with
    // "HY010" for four characters, then finds '0' here and gives false.
    return aName[i] == '\0';
}

// Parses "nn[/ERR] | nn[/ERR] | ..." into exactly aCount cells; false on anything else.
template <size_t N>
constexpr bool parseRow(const char *aText, ulnStateCell (&aCells)[N])
{
    // sPos is the one read position for the whole row and only moves forward. In "00/IH | 90 | 00"
    // the first cell takes it from 0 to 5, and the second steps over the bar at 6 and reads its
    // number at 8.
    size_t sPos = 0;
    for (size_t sCell = 0; sCell < N; sCell++) {
        while (aText[sPos] == ' ') {
            sPos++;
        }
        // The first cell has no bar before it. For the others, a row with too few cells meets the
        // terminator here instead of a bar and fails.
        if (sCell > 0) {
            if (aText[sPos] != '|') {
                return false;
            }
            sPos++;
            while (aText[sPos] == ' ') {
                sPos++;
            }
        }
        uint32_t sNumber = 0;
        // The second character is read only when the first has matched, here and in the digit test
        // below, so neither test looks beyond the terminator.
        if (aText[sPos] == 'N' && aText[sPos + 1] == 'I') {
            sNumber = kNotImplementedNumber;
        } else if (aText[sPos] >= '0' && aText[sPos] <= '9' && aText[sPos + 1] >= '0' && aText[sPos + 1] <= '9') {
            sNumber = (uint32_t)((aText[sPos] - '0') * 10 + (aText[sPos + 1] - '0'));
            // Numbers 53 to 59 and 87 to 89 hold null in ulnStateFuncTbl; a cell naming one would
            // hand the frame no function to run.
            if (!ulnStateFuncNamed[sNumber]) {
                return false;  // no state function has that number
            }
        } else {
            return false;
        }
        // "NI" and a number are both two characters wide, so one step serves both. A one-digit
        // number has already failed the digit test.
        sPos += 2;
        uint32_t sError = ULN_EI_NONE;
        // The slash must touch the number. In "00 /IH" the space makes this test fail, and the
        // stray slash is then rejected where a bar or the end of the row is due.
        if (aText[sPos] == '/') {
            sPos++;
            size_t sLength = 0;
            // The name runs to a space, a bar or the terminator. With nothing after the slash the
            // length is 0, which matches no listed name, so "00/" is refused rather than read as a
            // cell without an error.
            while (aText[sPos + sLength] != ' ' && aText[sPos + sLength] != '|' && aText[sPos + sLength] != '\0') {
                sLength++;
            }
            bool sFound = false;
            for (const ErrorName &sName : kErrorNames) {
                if (sameText(aText + sPos, sLength, sName.mName)) {
                    sError = sName.mCode;
                    sFound = true;
                }
            }
            // An unknown name has to fail: sError still holds ULN_EI_NONE at this point, and going
            // on would turn a misspelt refusal into an allowed call.
            if (!sFound) {
                return false;
            }
            sPos += sLength;
        }
        // Cells are written as they are read, so a row that fails later keeps its earlier cells.
        // The false result is the only sign that the row is incomplete.
        aCells[sCell] = ulnStateCell{sNumber, sError};
    }
    while (aText[sPos] == ' ') {
        sPos++;
    }
    // Trailing spaces are accepted, but a further cell leaves its bar here and fails. Together
    // with the bar test in the loop, this holds a row to exactly N cells.
    return aText[sPos] == '\0';
}

// States is deduced from the table and reaches parseRow as the cell count, so a row of connection
// width put among the statement rows does not parse. A false result leaves the table partly
// filled.
template <size_t States, size_t Rows>
constexpr bool buildTable(ulnStateCell (&aTable)[ULN_FID_MAX][States], const char *aDefault,
                          const StateRow (&aRows)[Rows])
{
    // The defaults go in first for each id, so ids without a listed row still have valid cells.
    // The listed rows must follow, or this pass would wipe them out.
    for (size_t sRow = 0; sRow < ULN_FID_MAX; sRow++) {
        if (!parseRow(aDefault, aTable[sRow])) {
            return false;
        }
    }
    // The starting 0 is not compared with anything: the order test skips the first row, so a list
    // may begin with id 0.
    uint32_t sLast = 0;
    for (size_t i = 0; i < Rows; i++) {
        // Listed rows come once each, in function-id order.
        if (aRows[i].mFuncID >= ULN_FID_MAX || (i > 0 && aRows[i].mFuncID <= sLast)) {
            // The range test stands first and keeps the id from being used as an index past the
            // table. An equal id fails along with a smaller one, so a second row for the same
            // function cannot silently replace the first.
            return false;
        }
        sLast = aRows[i].mFuncID;
        // A successful parse writes each cell of the row, so nothing of the default remains in it.
        // A listed row therefore has to spell out the cells that equal the default too.
        if (!parseRow(aRows[i].mCells, aTable[aRows[i].mFuncID])) {
            return false;
        }
    }
    return true;
}

// Holds the three tables and the parse result together, so that one constant evaluation yields
// them all and the check can read the outcome.
struct StateTables {
    ulnStateCell mEnv[ULN_FID_MAX][ULN_ENV_STATE_COUNT];
    ulnStateCell mDbc[ULN_FID_MAX][ULN_DBC_STATE_COUNT];
    ulnStateCell mStmt[ULN_FID_MAX][ULN_STMT_STATE_COUNT];
    // True only when each default row and each listed row of all three kinds parsed and the ids
    // were in order.
    bool         mParsed;
};

constexpr StateTables buildTables()
{
    // The braces zero every cell. After a failed row some cells are never written, and a constexpr
    // object may not hold indeterminate values; with the zeros in place the build reaches the
    // static_assert and its message.
    StateTables sTables{};
    // The && stops at the first kind that fails, leaving the kinds after it zeroed. Look for a
    // broken row in the environment list first, then connections, then statements.
    sTables.mParsed = buildTable(sTables.mEnv, kEnvDefault, kEnvRows) &&
                      buildTable(sTables.mDbc, kDbcDefault, kDbcRows) &&
                      buildTable(sTables.mStmt, kStmtDefault, kStmtRows);
    return sTables;
}

// Being constexpr, this runs the whole parse in the compiler, so the parser has no cost at run
// time and other static initializers can read the tables whatever order they run in.
constexpr StateTables kStateTables = buildTables();
// The message is the same for any bad row: a wrong cell count, an unknown error name, an unnamed
// function number, or an id that is repeated, out of order or out of range.
static_assert(kStateTables.mParsed, "every cell of the state tables parses");

}  // namespace

// The references give outside code access to an object that is local to this file. Index by
// function id first and state second: the last cell of the SQLSetEnvAttr row reads {0,
// ULN_EI_HY011_NOT_NOW}. The bounds are part of the type and must agree with the declarations in
// the header.
const ulnStateCell (&ulnStateEnvTbl)[ULN_FID_MAX][ULN_ENV_STATE_COUNT] = kStateTables.mEnv;
const ulnStateCell (&ulnStateDbcTbl)[ULN_FID_MAX][ULN_DBC_STATE_COUNT] = kStateTables.mDbc;
const ulnStateCell (&ulnStateStmtTbl)[ULN_FID_MAX][ULN_STMT_STATE_COUNT] = kStateTables.mStmt;

// Each state function stands at its own number in the list.
#define ULN_SF_NUMBER(aNumber, ...) aNumber,
// Expands the list from which ulnStateFuncTbl is made, keeping the numbers instead of the
// functions. The macro is variadic because it stands in for both entry forms, with a function name
// and without.
constexpr uint32_t kStateFuncNumbers[] = {ULN_STATE_FUNC_LIST(ULN_SF_NUMBER, ULN_SF_NUMBER)};
#undef ULN_SF_NUMBER
// ulnStateFuncTbl drops the written numbers and places functions by list order alone, so two
// swapped lines would compile and send cells to the wrong function. Comparing each number with its
// position catches that: if the line for 53 were removed, 54 would stand at place 53 and fail.
constexpr bool numbersAreTheirPlaces()
{
    for (uint32_t i = 0; i < sizeof(kStateFuncNumbers) / sizeof(kStateFuncNumbers[0]); i++) {
        if (kStateFuncNumbers[i] != i) {
            return false;
        }
    }
    // The loop cannot notice lines missing from the end of the list. Without this count, the last
    // entries of ulnStateFuncTbl would silently be null.
    return sizeof(kStateFuncNumbers) / sizeof(kStateFuncNumbers[0]) == ULN_STATE_FUNC_COUNT;
}
// Adding a state function 98 takes both a new last line in ULN_STATE_FUNC_LIST and a
// ULN_STATE_FUNC_COUNT of 99; changing only one of them stops the build.
static_assert(numbersAreTheirPlaces(), "the state function list runs 0 to ULN_STATE_FUNC_COUNT - 1 in order");
