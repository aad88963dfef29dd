// The state tables of environments, connections and statements. Each kind's rows are
// written as a default row and the rows that differ from it, cell by cell in state order:
// a cell is the two-digit number of its state function ("NI" for a function that does
// not exist), optionally followed by "/" and the error it carries. The tables the frame
// reads are built from these rows at compile time; a cell that does not parse stops the
// build.

#include "ul/uln/ulnStateMachine.h"

#include <cstddef>

namespace {

struct StateRow {
    uint32_t    mFuncID;
    const char *mName;
    const char *mCells;
};

/* ---- environments: E0, E1, E2 ---- */

constexpr const char *kEnvDefault = "00/IH | 00/IH | 00";

constexpr StateRow kEnvRows[] = {
    {.mFuncID = 0, .mName = "SQLAllocHandle", .mCells = "00/IH | 90 | 00"},
    {.mFuncID = 12, .mName = "(no entry point)", .mCells = "00/IH | 91 | 91"},
    {.mFuncID = 16, .mName = "SQLEndTran", .mCells = "00 | NI | NI"},
    {.mFuncID = 23, .mName = "SQLFreeHandle (environment)", .mCells = "00/IH | 94 | 00/HY010"},
    {.mFuncID = 24, .mName = "SQLFreeHandle (connection)", .mCells = "00/IH | 00/IH | 95"},
    {.mFuncID = 35, .mName = "SQLGetEnvAttr", .mCells = "00/IH | 91 | 00"},
    {.mFuncID = 56, .mName = "SQLSetEnvAttr", .mCells = "00/IH | 96 | 00/HY011"},
};

/* ---- connections: C0 to C6 ---- */

constexpr const char *kDbcDefault = "00/IH | 00/IH | 00/IH | 00/IH | 00/IH | 00/IH | 00/IH";

constexpr StateRow kDbcRows[] = {
    {.mFuncID = 0, .mName = "SQLAllocHandle",
     .mCells = "00/IH | 00/IH | 60 | 60 | 61 | 00 | 00"},
    {.mFuncID = 9, .mName = "SQLConnect",
     .mCells = "00/IH | 00/IH | 85 | 00/08002 | 00/08002 | 00/08002 | 00/08002"},
    {.mFuncID = 10, .mName = "SQLDriverConnect",
     .mCells = "00/IH | 00/IH | 68 | 00/08002 | 00/08002 | 00/08002 | 00/08002"},
    {.mFuncID = 15, .mName = "SQLDisconnect",
     .mCells = "00/IH | 00/IH | 00/08003 | 67 | 67 | 67 | 00/25000"},
    {.mFuncID = 16, .mName = "SQLEndTran",
     .mCells = "00 | 00 | 00 | 00 | 00 | 70 | 00"},
    {.mFuncID = 17, .mName = "SQLExecDirect",
     .mCells = "00/IH | 00/IH | 00/IH | 00/IH | 00/IH | 70 | 00"},
    {.mFuncID = 18, .mName = "SQLExecute",
     .mCells = "00/IH | 00/IH | 00/IH | 00/IH | 00/IH | 70 | 00"},
    {.mFuncID = 24, .mName = "SQLFreeHandle (connection)",
     .mCells = "00/IH | 00/IH | 71 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010"},
    {.mFuncID = 25, .mName = "SQLFreeHandle (statement)",
     .mCells = "00/IH | 00/IH | 00/IH | 00/IH | 00/IH | 74 | 75"},
    {.mFuncID = 26, .mName = "SQLFreeHandle (descriptor)",
     .mCells = "00/IH | 00/IH | 00/IH | 00/IH | 00 | 00 | 00"},
    {.mFuncID = 27, .mName = "SQLFreeStmt",
     .mCells = "00/IH | 00/IH | 00/IH | 00/IH | 00/IH | 00 | 76"},
    {.mFuncID = 28, .mName = "SQLGetConnectAttr",
     .mCells = "00/IH | 00/IH | 77 | 00/HY010 | 00 | 00 | 00"},
    {.mFuncID = 36, .mName = "SQLGetFunctions",
     .mCells = "00/IH | 00/IH | 00/HY010 | 00/HY010 | 00 | 00 | 00"},
    {.mFuncID = 37, .mName = "SQLGetInfo",
     .mCells = "00/IH | 00/IH | 78 | 00/08003 | 00 | 00 | 00"},
    {.mFuncID = 40, .mName = "SQLGetTypeInfo",
     .mCells = "00/IH | 00/IH | 00/IH | 00/IH | 00/IH | 65 | 00"},
    {.mFuncID = 42, .mName = "SQLNativeSql",
     .mCells = "00/IH | 00/IH | 00/08003 | 00/08003 | 00 | 00 | 00"},
    {.mFuncID = 52, .mName = "SQLSetConnectAttr",
     .mCells = "00/IH | 00/IH | 82 | 00/HY010 | 83 | 83 | 84"},
    {.mFuncID = 62, .mName = "SQLTables",
     .mCells = "00/IH | 00/IH | 00/IH | 00/IH | 00/IH | 65 | 00"},
    {.mFuncID = 64, .mName = "SQLColumns",
     .mCells = "00/IH | 00/IH | 00/IH | 00/IH | 00/IH | 65 | 00"},
};

/* ---- statements: S0 to S12 ---- */

constexpr const char *kStmtDefault =
    "00/IH | 00/IH | 00/IH | 00/IH | 00/IH | 00/IH | 00/IH | 00/IH | 00/IH | 00/IH | 00/IH | 00/IH | 00/IH";

constexpr StateRow kStmtRows[] = {
    {.mFuncID = 0, .mName = "SQLAllocHandle",
     .mCells = "00/IH | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00"},
    {.mFuncID = 1, .mName = "SQLBindCol",
     .mCells = "00/IH | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010"},
    {.mFuncID = 2, .mName = "SQLBindParameter",
     .mCells = "00/IH | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010"},
    {.mFuncID = 4, .mName = "SQLBulkOperations",
     .mCells = "00/IH | 00/HY010 | 00/HY010 | 00/HY010 | 00/24000 | 02 | 02 | 00/HY010 | 03/HY010 | 03/HY010 | 03/HY010 | 00/HY010 | 00/HY010"},
    {.mFuncID = 5, .mName = "SQLCancel",
     .mCells = "00/IH | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 03 | 03 | 03 | 00/HY010 | 00/HY010"},
    {.mFuncID = 6, .mName = "SQLCloseCursor",
     .mCells = "00/IH | 00/24000 | 00/24000 | 00/24000 | 00/24000 | 05 | 05 | 05 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010"},
    {.mFuncID = 7, .mName = "SQLColAttribute",
     .mCells = "00/IH | 00/HY010 | NI | 07 | 00/24000 | 07 | 07 | 07 | 00/HY010 | 00/HY010 | 00/HY010 | 01 | 01"},
    {.mFuncID = 10, .mName = "SQLDriverConnect",
     .mCells = "00/08002 | 00/08002 | 00/08002 | 00/08002 | 00/08002 | 00/08002 | 00/08002 | 00/08002 | 00/08002 | 00/08002 | 00/08002 | 00/08002 | 00/08002"},
    {.mFuncID = 13, .mName = "SQLDescribeCol",
     .mCells = "00/IH | 00/HY010 | 00/07005 | 07 | 00/24000 | 07 | 07 | 07 | 00/HY010 | 00/HY010 | 00/HY010 | 01 | 01"},
    {.mFuncID = 14, .mName = "SQLDescribeParam",
     .mCells = "00/IH | 00/HY010 | 07 | 07 | 00 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 01 | 01"},
    {.mFuncID = 16, .mName = "SQLEndTran",
     .mCells = "00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00"},
    {.mFuncID = 17, .mName = "SQLExecDirect",
     .mCells = "00/IH | 16 | 17 | 17 | 18 | 00/24000 | 00/24000 | 00/24000 | 00/HY010 | 00/HY010 | 00/HY010 | 01 | 00"},
    {.mFuncID = 18, .mName = "SQLExecute",
     .mCells = "00/IH | 00/HY010 | 19 | 20 | 21 | 22 | 23 | 22 | 00/HY010 | 00/HY010 | 00/HY010 | 01 | 01"},
    {.mFuncID = 19, .mName = "SQLFetch",
     .mCells = "00/IH | 00/HY010 | 00/HY010 | 00/HY010 | 00/24000 | 24 | 25 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010"},
    {.mFuncID = 20, .mName = "SQLFetchScroll",
     .mCells = "00/IH | 00/HY010 | 00/HY010 | 00/HY010 | 00/24000 | 24 | 25 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010"},
    {.mFuncID = 21, .mName = "SQLExtendedFetch",
     .mCells = "00/IH | 00/HY010 | 00/HY010 | 00/HY010 | 00/24000 | 24 | 25 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010"},
    {.mFuncID = 22, .mName = "SQLForeignKeys",
     .mCells = "00/IH | 08 | 09 | 09 | 10 | 00/24000 | 00/24000 | 00/24000 | 00/HY010 | 00/HY010 | 00/HY010 | 01 | 01"},
    {.mFuncID = 25, .mName = "SQLFreeHandle (statement)",
     .mCells = "00/IH | 26 | 26 | 26 | 26 | 26 | 26 | 26 | 26/HY010 | 26/HY010 | 26/HY010 | 26/HY010 | 26/HY010"},
    {.mFuncID = 27, .mName = "SQLFreeStmt",
     .mCells = "00/IH | 00 | 00 | 00 | 27 | 28 | 28 | 28 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010"},
    {.mFuncID = 30, .mName = "SQLGetData",
     .mCells = "00/IH | 00/HY010 | 00/HY010 | 00/HY010 | 00/24000 | 00/24000 | 29 | 29 | 00/HY010 | 00/HY010 | 00/HY010 | 01/HY010 | 01/HY010"},
    {.mFuncID = 36, .mName = "SQLGetFunctions",
     .mCells = "00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00"},
    {.mFuncID = 38, .mName = "SQLGetStmtAttr",
     .mCells = "00/IH | 36/24000 | 36/24000 | 36/24000 | 36/24000 | 36/24000 | 37 | 38 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010"},
    {.mFuncID = 40, .mName = "SQLGetTypeInfo",
     .mCells = "00/IH | 08 | 09 | 09 | 10 | 00/24000 | 00/24000 | 00/24000 | 00/HY010 | 00/HY010 | 00/HY010 | 01 | 01"},
    {.mFuncID = 41, .mName = "SQLMoreResults",
     .mCells = "00/IH | 00 | 00 | 00 | 39 | 40 | 40 | 40 | 00/HY010 | 00/HY010 | 00/HY010 | 01 | 01"},
    {.mFuncID = 43, .mName = "SQLNumParams",
     .mCells = "00/IH | 00/HY010 | 07 | 07 | 07 | 07 | 07 | 07 | 00/HY010 | 00/HY010 | 00/HY010 | 01 | 01"},
    {.mFuncID = 44, .mName = "SQLNumResultCols",
     .mCells = "00/IH | 00/HY010 | 07 | 07 | 07 | 07 | 07 | 07 | 00/HY010 | 00/HY010 | 00/HY010 | 01 | 01"},
    {.mFuncID = 45, .mName = "SQLParamData",
     .mCells = "00/IH | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 41 | 00/HY010 | 42 | 01/HY010 | 01/HY010"},
    {.mFuncID = 46, .mName = "SQLPrepare",
     .mCells = "00/IH | 43 | 44 | 44 | 45 | 00/24000 | 00/24000 | 00/24000 | 00/HY010 | 00/HY010 | 00/HY010 | 01 | 01"},
    {.mFuncID = 47, .mName = "SQLPrimaryKeys",
     .mCells = "00/IH | 08 | 09 | 09 | 10 | 00/24000 | 00/24000 | 00/24000 | 00/HY010 | 00/HY010 | 00/HY010 | 01 | 01"},
    {.mFuncID = 48, .mName = "SQLProcedureColumns",
     .mCells = "00/IH | 08 | 09 | 09 | 10 | 00/24000 | 00/24000 | 00/24000 | 00/HY010 | 00/HY010 | 00/HY010 | 01 | 01"},
    {.mFuncID = 49, .mName = "SQLProcedures",
     .mCells = "00/IH | 08 | 09 | 09 | 10 | 00/24000 | 00/24000 | 00/24000 | 00/HY010 | 00/HY010 | 00/HY010 | 01 | 01"},
    {.mFuncID = 50, .mName = "SQLPutData",
     .mCells = "00/IH | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 46 | 47 | 01/HY010 | 01/HY010"},
    {.mFuncID = 51, .mName = "SQLRowCount",
     .mCells = "00/IH | 00/HY010 | 00/HY010 | 00/HY010 | 00 | 00 | 00 | 00 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010"},
    {.mFuncID = 54, .mName = "SQLSetDescField",
     .mCells = "00/IH | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010"},
    {.mFuncID = 57, .mName = "SQLSetPos",
     .mCells = "00/IH | 00/HY010 | 00/HY010 | 00/HY010 | 00/24000 | 00/24000 | 49 | 49 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010"},
    {.mFuncID = 58, .mName = "SQLSetStmtAttr",
     .mCells = "00/IH | 00 | 50/HY011 | 50/HY011 | 50/24000 | 50/24000 | 50/24000 | 50/24000 | 51 | 51 | 51 | 51 | 51"},
    {.mFuncID = 59, .mName = "SQLSpecialColumns",
     .mCells = "00/IH | 08 | 09 | 09 | 10 | 00/24000 | 00/24000 | 00/24000 | 00/HY010 | 00/HY010 | 00/HY010 | 01 | 01"},
    {.mFuncID = 60, .mName = "SQLStatistics",
     .mCells = "00/IH | 08 | 09 | 09 | 10 | 00/24000 | 00/24000 | 00/24000 | 00/HY010 | 00/HY010 | 00/HY010 | 01 | 01"},
    {.mFuncID = 61, .mName = "SQLTablePrivileges",
     .mCells = "00/IH | 08 | 09 | 09 | 10 | 00/24000 | 00/24000 | 00/24000 | 00/HY010 | 00/HY010 | 00/HY010 | 01 | 01"},
    {.mFuncID = 62, .mName = "SQLTables",
     .mCells = "00/IH | 08 | 09 | 09 | 10 | 00/24000 | 00/24000 | 00/24000 | 00/HY010 | 00/HY010 | 00/HY010 | 01 | 01"},
    {.mFuncID = 64, .mName = "SQLColumns",
     .mCells = "00/IH | 08 | 09 | 09 | 10 | 00/24000 | 00/24000 | 00/24000 | 00/HY010 | 00/HY010 | 00/HY010 | 01 | 01"},
    {.mFuncID = 65, .mName = "SQLBindFileToCol",
     .mCells = "00/IH | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010"},
    {.mFuncID = 66, .mName = "SQLBindFileToParam",
     .mCells = "00/IH | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010 | 00/HY010"},
    {.mFuncID = 67, .mName = "SQLGetLob",
     .mCells = "00/IH | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00/HY010 | 00/HY010"},
    {.mFuncID = 68, .mName = "SQLPutLob",
     .mCells = "00/IH | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00/HY010 | 00/HY010"},
    {.mFuncID = 69, .mName = "SQLGetLobLength",
     .mCells = "00/IH | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00/HY010 | 00/HY010"},
    {.mFuncID = 70, .mName = "SQLFreeLob",
     .mCells = "00/IH | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00/HY010 | 00/HY010"},
    {.mFuncID = 71, .mName = "SQLGetPlan",
     .mCells = "00/IH | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00"},
    {.mFuncID = 73, .mName = "SQLTrimLob",
     .mCells = "00/IH | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00 | 00/HY010 | 00/HY010"},
};

/* ---- the parser ---- */

// A cell of "NI" takes the first number whose function is ulnSF_NotImplemented.
constexpr uint32_t kNotImplementedNumber = 4;

struct ErrorName {
    const char *mName;
    uint32_t    mCode;
};

constexpr ErrorName kErrorNames[] = {
    {"IH", ULN_EI_INVALID_HANDLE},       {"HY010", ULN_EI_HY010_SEQUENCE},    {"24000", ULN_EI_24000_CURSOR},
    {"08002", ULN_EI_08002_NAME_IN_USE}, {"08003", ULN_EI_08003_NO_CONNECTION}, {"07005", ULN_EI_07005_NOT_CURSOR},
    {"25000", ULN_EI_25000_TRANSACTION}, {"HY011", ULN_EI_HY011_NOT_NOW},
};

constexpr bool sameText(const char *aText, size_t aLength, const char *aName)
{
    size_t i = 0;
    for (; i < aLength; i++) {
        if (aName[i] != aText[i]) {
            return false;
        }
    }
    return aName[i] == '\0';
}

// Parses "nn[/ERR] | nn[/ERR] | ..." into exactly aCount cells; false on anything else.
template <size_t N>
constexpr bool parseRow(const char *aText, ulnStateCell (&aCells)[N])
{
    size_t sPos = 0;
    for (size_t sCell = 0; sCell < N; sCell++) {
        while (aText[sPos] == ' ') {
            sPos++;
        }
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
        if (aText[sPos] == 'N' && aText[sPos + 1] == 'I') {
            sNumber = kNotImplementedNumber;
        } else if (aText[sPos] >= '0' && aText[sPos] <= '9' && aText[sPos + 1] >= '0' && aText[sPos + 1] <= '9') {
            sNumber = (uint32_t)((aText[sPos] - '0') * 10 + (aText[sPos + 1] - '0'));
            if (!ulnStateFuncNamed[sNumber]) {
                return false;  // no state function has that number
            }
        } else {
            return false;
        }
        sPos += 2;
        uint32_t sError = ULN_EI_NONE;
        if (aText[sPos] == '/') {
            sPos++;
            size_t sLength = 0;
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
            if (!sFound) {
                return false;
            }
            sPos += sLength;
        }
        aCells[sCell] = ulnStateCell{sNumber, sError};
    }
    while (aText[sPos] == ' ') {
        sPos++;
    }
    return aText[sPos] == '\0';
}

template <size_t States, size_t Rows>
constexpr bool buildTable(ulnStateCell (&aTable)[ULN_FID_MAX][States], const char *aDefault,
                          const StateRow (&aRows)[Rows])
{
    for (size_t sRow = 0; sRow < ULN_FID_MAX; sRow++) {
        if (!parseRow(aDefault, aTable[sRow])) {
            return false;
        }
    }
    uint32_t sLast = 0;
    for (size_t i = 0; i < Rows; i++) {
        // Listed rows come once each, in function-id order.
        if (aRows[i].mFuncID >= ULN_FID_MAX || (i > 0 && aRows[i].mFuncID <= sLast)) {
            return false;
        }
        sLast = aRows[i].mFuncID;
        if (!parseRow(aRows[i].mCells, aTable[aRows[i].mFuncID])) {
            return false;
        }
    }
    return true;
}

struct StateTables {
    ulnStateCell mEnv[ULN_FID_MAX][ULN_ENV_STATE_COUNT];
    ulnStateCell mDbc[ULN_FID_MAX][ULN_DBC_STATE_COUNT];
    ulnStateCell mStmt[ULN_FID_MAX][ULN_STMT_STATE_COUNT];
    bool         mParsed;
};

constexpr StateTables buildTables()
{
    StateTables sTables{};
    sTables.mParsed = buildTable(sTables.mEnv, kEnvDefault, kEnvRows) &&
                      buildTable(sTables.mDbc, kDbcDefault, kDbcRows) &&
                      buildTable(sTables.mStmt, kStmtDefault, kStmtRows);
    return sTables;
}

constexpr StateTables kStateTables = buildTables();
static_assert(kStateTables.mParsed, "every cell of the state tables parses");

}  // namespace

const ulnStateCell (&ulnStateEnvTbl)[ULN_FID_MAX][ULN_ENV_STATE_COUNT] = kStateTables.mEnv;
const ulnStateCell (&ulnStateDbcTbl)[ULN_FID_MAX][ULN_DBC_STATE_COUNT] = kStateTables.mDbc;
const ulnStateCell (&ulnStateStmtTbl)[ULN_FID_MAX][ULN_STMT_STATE_COUNT] = kStateTables.mStmt;

// Each state function stands at its own number in the list.
#define ULN_SF_NUMBER(aNumber, ...) aNumber,
constexpr uint32_t kStateFuncNumbers[] = {ULN_STATE_FUNC_LIST(ULN_SF_NUMBER, ULN_SF_NUMBER)};
#undef ULN_SF_NUMBER
constexpr bool numbersAreTheirPlaces()
{
    for (uint32_t i = 0; i < sizeof(kStateFuncNumbers) / sizeof(kStateFuncNumbers[0]); i++) {
        if (kStateFuncNumbers[i] != i) {
            return false;
        }
    }
    return sizeof(kStateFuncNumbers) / sizeof(kStateFuncNumbers[0]) == ULN_STATE_FUNC_COUNT;
}
static_assert(numbersAreTheirPlaces(), "the state function list runs 0 to ULN_STATE_FUNC_COUNT - 1 in order");
