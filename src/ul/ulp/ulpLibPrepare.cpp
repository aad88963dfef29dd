// Dynamic SQL and cursors: PREPARE, DECLARE STATEMENT and EXECUTE keep ODBC statements
// by name; DECLARE CURSOR ties a cursor name to a named statement or to a SELECT of its
// own; OPEN, FETCH, CLOSE and CLOSE RELEASE drive it; the describes fill an SQLDA and
// set a prepared statement's array size. Also the two steps the statement cache shares:
// the decision to prepare again and the cursor attributes set before a preparation.
//
// States (ulpStmtState, ulpCurState): a new node is ULP_NODE_INITIAL and
// ULP_CURSOR_INITIAL; preparation makes ULP_NODE_PREPARE, binding ULP_NODE_BINDING, array
// attributes ULP_NODE_SETSTMTATTR, execution ULP_NODE_EXECUTE, closing ULP_NODE_CLOSE with
// ULP_CURSOR_CLOSE. DECLARE CURSOR makes ULP_CURSOR_DECLARE, OPEN ULP_CURSOR_OPEN, FETCH
// ULP_CURSOR_FETCH. A declared cursor keeps its node until CLOSE RELEASE, a re-declaration
// or the end of the connection.
//
// Nodes are found through the connection's tables, which take their own bucket latches;
// a named statement is used by one thread at a time, as precompiled programs use them.
#include <cstring>

#include "ul/ulp/ulp.h"

namespace {

// The record's statement and cursor names; absent names are empty, which no node has.
const char *stmtNameOf(const ulpSqlStatement *aStmt) { return aStmt->mStmtname != nullptr ? aStmt->mStmtname : ""; }
const char *curNameOf(const ulpSqlStatement *aStmt) { return aStmt->mCurname != nullptr ? aStmt->mCurname : ""; }

ulpStmtNode *findStmt(ulpConnNode *aConn, ulpSqlStatement *aStmt)
{
    ulpStmtNode *sNode = stmtNameOf(aStmt)[0] == '\0' ? nullptr : ulpLibStLookupStmt(&aConn->mStmtTab, stmtNameOf(aStmt));
    if (sNode == nullptr) {
        ulpReportError(aStmt, ULP_OUTCOME_NO_STMT, true, ULP_ERR_NO_STMT, stmtNameOf(aStmt));
    }
    return sNode;
}

ulpStmtNode *findCursor(ulpConnNode *aConn, ulpSqlStatement *aStmt)
{
    ulpStmtNode *sNode = curNameOf(aStmt)[0] == '\0' ? nullptr : ulpLibStLookupCur(&aConn->mCursorTab, curNameOf(aStmt));
    if (sNode == nullptr) {
        ulpReportError(aStmt, ULP_OUTCOME_NO_CURSOR, true, ULP_ERR_NO_CURSOR, curNameOf(aStmt));
    }
    return sNode;
}

// The connection of a statement that names a statement to create: null after a report
// when the connection is not usable or the name is empty.
ulpConnNode *connectionForName(const char *aConnName, ulpSqlStatement *aStmt)
{
    ulpConnNode *sConn = ulpLibConGetUsable(aConnName, aStmt);
    if (sConn != nullptr && stmtNameOf(aStmt)[0] == '\0') {
        ulpReportError(aStmt, ULP_OUTCOME_NO_STMT, true, ULP_ERR_NO_STMT, "");
        return nullptr;
    }
    return sConn;
}

// A null pointer where the statement needs a value (an SQLDA, a size).
int32_t reportNullPointer(ulpSqlStatement *aStmt)
{
    ulpSetErrorInfo4PCOMP(aStmt->mSqlca, aStmt->mSqlcode, aStmt->mSqlstate, "Invalid use of null pointer",
                          ULP_OUTCOME_ERROR, "HY009");
    return -1;
}

int32_t dropHandle(ulpConnNode *aConn, ulpStmtNode *aNode, ulpSqlStatement *aStmt)
{
    SQLRETURN sRc = SQLFreeStmt(aNode->mStmt, SQL_DROP);
    if (!SQL_SUCCEEDED(sRc)) {
        return ulpReportCLIFailure(aStmt, aConn, aNode->mStmt, sRc);
    }
    aNode->mStmt = nullptr;
    return 0;
}

// A new named node with its own handle, entered into the statement table; null after a
// report (the node and its handle are gone then).
ulpStmtNode *newNamedStmt(ulpConnNode *aConn, ulpSqlStatement *aStmt, bool aPrepare)
{
    ulpStmtNode *sNode = ulpLibStNewNode(aStmt, stmtNameOf(aStmt));
    if (sNode == nullptr) {
        return nullptr;
    }
    if (ulpAllocStmtHandle(aConn, sNode, aStmt) != 0 ||
        (aPrepare && ulpPrepareCore(aConn, sNode, aStmt->mStmt != nullptr ? aStmt->mStmt : "", aStmt) != 0)) {
        ulpLibStDropAndFreeNode(sNode);
        return nullptr;
    }
    if (ulpLibStAddStmt(&aConn->mStmtTab, sNode) == nullptr) {
        ulpReportError(aStmt, ULP_OUTCOME_ERROR, true, ULP_ERR_STMT_CONFLICT);
        ulpLibStDropAndFreeNode(sNode);
        return nullptr;
    }
    return sNode;
}

// Prepares the node's kept text again when a failover asked for it.
int32_t prepareAgainIfFlagged(ulpConnNode *aConn, ulpStmtNode *aNode, ulpSqlStatement *aStmt)
{
    if (aNode->mNeedReprepare == 0) {
        return 0;
    }
    if (ulpPrepareCore(aConn, aNode, aNode->mQueryStr != nullptr ? aNode->mQueryStr : "", aStmt) != 0) {
        return -1;
    }
    aNode->mNeedReprepare = 0;
    return 0;
}

// Prepares aText (the kept text when null) on the node, clearing a failover's flag.
int32_t prepareText(ulpConnNode *aConn, ulpStmtNode *aNode, const char *aText, ulpSqlStatement *aStmt)
{
    const char *sText = aText != nullptr ? aText : aNode->mQueryStr != nullptr ? aNode->mQueryStr : "";
    if ((aNode->mStmt == nullptr && ulpAllocStmtHandle(aConn, aNode, aStmt) != 0) ||
        ulpPrepareCore(aConn, aNode, sText, aStmt) != 0) {
        return -1;
    }
    aNode->mNeedReprepare = 0;
    return 0;
}

// Forgets a named statement's cursor: out of the cursor table, its cursor name and state
// cleared.
void unlinkCursor(ulpConnNode *aConn, ulpStmtNode *aNode)
{
    char sName[ULP_MAX_NAME_LEN + 1];
    memcpy(sName, aNode->mCursorName, sizeof(sName));
    (void)ulpLibStDeleteCur(&aConn->mCursorTab, sName);
    aNode->mCursorName[0] = '\0';
    aNode->mCurState = ULP_CURSOR_INITIAL;
}

// Drops a cursor-only node: its handle, then the node with its cursor entry.
int32_t releaseCursorOnly(ulpConnNode *aConn, ulpStmtNode *aNode, ulpSqlStatement *aStmt)
{
    if (aNode->mStmt != nullptr && dropHandle(aConn, aNode, aStmt) != 0) {
        return -1;
    }
    char sName[ULP_MAX_NAME_LEN + 1];
    memcpy(sName, aNode->mCursorName, sizeof(sName));
    (void)ulpLibStDeleteCur(&aConn->mCursorTab, sName);  // frees the node
    return 0;
}

// Replaces the node's handle by a new one: the driver takes cursor attributes only on a
// handle that is not prepared. The node's binding and array settings went with the old
// handle.
int32_t renewHandle(ulpConnNode *aConn, ulpStmtNode *aNode, ulpSqlStatement *aStmt)
{
    if (aNode->mStmt != nullptr && dropHandle(aConn, aNode, aStmt) != 0) {
        return -1;
    }
    aNode->mStmtState = ULP_NODE_INITIAL;
    aNode->mCurScrollable = 0;  // a new handle starts forward-only
    aNode->mBindInfoIsArray = 0;
    aNode->mBindInfoArraySize = 0;
    aNode->mBindInfoIsStruct = 0;
    aNode->mBindInfoStructSize = 0;
    ulpForgetHostVarCopies(aNode);
    return ulpAllocStmtHandle(aConn, aNode, aStmt);
}

// A fresh handle with the record's cursor attributes, then the text prepared on it.
int32_t prepareOnNewHandle(ulpConnNode *aConn, ulpStmtNode *aNode, ulpSqlStatement *aStmt)
{
    if (renewHandle(aConn, aNode, aStmt) != 0 || ulpSetStmtAttr4Prepare(aConn, aNode, aStmt) != 0) {
        return -1;
    }
    return prepareText(aConn, aNode, aStmt->mStmt, aStmt);
}

// The record's array settings, then its FOR count; -1 after a report.
int32_t arraySettings(ulpSqlStatement *aStmt)
{
    ulpSetColRowSizeCore(aStmt);
    return ulpAdjustArraySize(aStmt);
}

SQLDA *sqldaOf(const ulpSqlStatement *aStmt)
{
    return aStmt->mNumofhostvar > 0 && aStmt->mHostvar != nullptr ? static_cast<SQLDA *>(aStmt->mHostvar[0].mHostVar)
                                                                   : nullptr;
}

// FETCH orientations (the record's field) and how each moves the cursor.
enum class FetchOffset : uint8_t { None, Zero, Option };
struct FetchOrientation {
    SQLSMALLINT mOrientation;  // 0: a plain SQLFetch
    FetchOffset mOffset;
};
constexpr FetchOrientation kFetchOrientations[] = {
    {.mOrientation = 0, .mOffset = FetchOffset::None},
    {.mOrientation = SQL_FETCH_FIRST, .mOffset = FetchOffset::None},
    {.mOrientation = SQL_FETCH_PRIOR, .mOffset = FetchOffset::None},
    {.mOrientation = SQL_FETCH_NEXT, .mOffset = FetchOffset::None},
    {.mOrientation = SQL_FETCH_LAST, .mOffset = FetchOffset::None},
    {.mOrientation = SQL_FETCH_RELATIVE, .mOffset = FetchOffset::Zero},  // the current row
    {.mOrientation = SQL_FETCH_RELATIVE, .mOffset = FetchOffset::Option},
    {.mOrientation = SQL_FETCH_ABSOLUTE, .mOffset = FetchOffset::Option},
};
constexpr size_t kFetchOrientationCount = sizeof(kFetchOrientations) / sizeof(kFetchOrientations[0]);

SQLRETURN fetchByOrientation(void *aHstmt, const ulpSqlStatement *aStmt)
{
    VQE_ASSERT(aStmt->mFetchOrient < kFetchOrientationCount);
    const FetchOrientation &sRow = kFetchOrientations[aStmt->mFetchOrient];
    if (sRow.mOrientation == 0) {
        return SQLFetch(aHstmt);
    }
    SQLLEN sOffset = sRow.mOffset == FetchOffset::Option ? (SQLLEN)aStmt->mOption : 0;
    return SQLFetchScroll(aHstmt, sRow.mOrientation, sOffset);
}

// The fetch's statement attributes: the rows-fetched count into the node on the first
// fetch after OPEN, and the rows this FETCH takes: the record's array size, or one row
// for a FETCH that is no array, whatever an earlier FETCH of the cursor took.
int32_t setFetchAttributes(ulpConnNode *aConn, ulpStmtNode *aNode, ulpSqlStatement *aStmt)
{
    SQLRETURN sRc = SQL_SUCCESS;
    if (aNode->mCurState == ULP_CURSOR_OPEN) {
        sRc = SQLSetStmtAttr(aNode->mStmt, SQL_ATTR_ROWS_FETCHED_PTR, &aNode->mRowsFetched, 0);
    }
    const uint32_t sRows = aStmt->mIsarr == 1 && aStmt->mArrsize != 0 ? aStmt->mArrsize : 1;
    if (SQL_SUCCEEDED(sRc)) {
        sRc = SQLSetStmtAttr(aNode->mStmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)(uintptr_t)sRows, 0);
    }
    return SQL_SUCCEEDED(sRc) ? 0 : ulpReportCLIFailure(aStmt, aConn, aNode->mStmt, sRc);
}

} // namespace

int32_t ulpAllocStmtHandle(ulpConnNode *aConn, ulpStmtNode *aNode, ulpSqlStatement *aStmt)
{
    SQLRETURN sRc = SQLAllocStmt(aConn->mHdbc, &aNode->mStmt);
    if (!SQL_SUCCEEDED(sRc)) {
        aNode->mStmt = nullptr;
        return ulpReportCLIFailure(aStmt, aConn, nullptr, sRc);
    }
    return 0;
}

// ---- Shared steps ----

bool ulpIsNeedReprepare(ulpStmtNode *aNode, ulpSqlStatement *aStmt)
{
    if (aNode->mStmt == nullptr) {
        return true;  // a handle that could not be made again: everything starts over
    }
    if (aNode->mQueryStr == nullptr) {
        return aStmt->mStmt != nullptr;
    }
    if (aStmt->mStmt != nullptr && strncmp(aNode->mQueryStr, aStmt->mStmt, aNode->mQueryStrLen) != 0) {
        return true;
    }
    SQLULEN sScrollable = 0, sSensitivity = 0, sHold = 0;
    VQE_ASSERT(SQL_SUCCEEDED(SQLGetStmtAttr(aNode->mStmt, SQL_ATTR_CURSOR_SCROLLABLE, &sScrollable, 0, nullptr)));
    VQE_ASSERT(SQL_SUCCEEDED(SQLGetStmtAttr(aNode->mStmt, SQL_ATTR_CURSOR_SENSITIVITY, &sSensitivity, 0, nullptr)));
    VQE_ASSERT(SQL_SUCCEEDED(SQLGetStmtAttr(aNode->mStmt, SQL_ATTR_CURSOR_HOLD, &sHold, 0, nullptr)));
    return sScrollable != aStmt->mIsScrollCur || sSensitivity != aStmt->mCurSensitivity ||
           sHold != aStmt->mCurWithHold;
}

int32_t ulpSetStmtAttr4Prepare(ulpConnNode *aConn, ulpStmtNode *aNode, ulpSqlStatement *aStmt)
{
    struct Setting {
        SQLINTEGER mAttr;
        SQLULEN    mValue;
    } sSettings[3];
    int sCount = 0;
    const bool sSensitive = aStmt->mCurSensitivity == SQL_SENSITIVE;
    if (aStmt->mIsScrollCur == 1) {
        sSettings[sCount++] = {SQL_ATTR_CURSOR_TYPE, (SQLULEN)(sSensitive ? SQL_CURSOR_KEYSET_DRIVEN : SQL_CURSOR_STATIC)};
        sSettings[sCount++] = {SQL_ATTR_CONCURRENCY, (SQLULEN)(sSensitive ? SQL_CONCUR_VALUES : SQL_CONCUR_READ_ONLY)};
    } else if (aNode->mCurScrollable == 1) {
        sSettings[sCount++] = {SQL_ATTR_CURSOR_TYPE, (SQLULEN)SQL_CURSOR_FORWARD_ONLY};
        sSettings[sCount++] = {SQL_ATTR_CURSOR_SENSITIVITY, (SQLULEN)SQL_INSENSITIVE};
    }
    sSettings[sCount++] = {SQL_ATTR_CURSOR_HOLD, aStmt->mCurWithHold == 1 ? 1u : 0u};
    for (int i = 0; i < sCount; i++) {
        SQLRETURN sRc = SQLSetStmtAttr(aNode->mStmt, sSettings[i].mAttr, (SQLPOINTER)(uintptr_t)sSettings[i].mValue, 0);
        if (!SQL_SUCCEEDED(sRc)) {
            return ulpReportCLIFailure(aStmt, aConn, aNode->mStmt, sRc);
        }
    }
    aNode->mCurScrollable = aStmt->mIsScrollCur == 1 ? 1 : 0;
    return 0;
}

// ---- Named statements ----

int ulpPrepare(const char *aConnName, ulpSqlStatement *aStmt, void *)
{
    ulpConnNode *sConn = connectionForName(aConnName, aStmt);
    if (sConn == nullptr) {
        return -1;
    }
    ulpStmtNode *sNode = ulpLibStLookupStmt(&sConn->mStmtTab, stmtNameOf(aStmt));
    if (sNode == nullptr) {
        if (newNamedStmt(sConn, aStmt, true) == nullptr) {
            return -1;
        }
    } else if (ulpIsNeedReprepare(sNode, aStmt)) {
        if (ulpIsBoundOrExecuted(sNode)) {
            for (SQLUSMALLINT sOption : {SQL_UNBIND, SQL_RESET_PARAMS, SQL_CLOSE}) {
                SQLRETURN sRc = SQLFreeStmt(sNode->mStmt, sOption);
                if (!SQL_SUCCEEDED(sRc)) {
                    return ulpReportCLIFailure(aStmt, sConn, sNode->mStmt, sRc);
                }
            }
        }
        if (prepareText(sConn, sNode, aStmt->mStmt, aStmt) != 0) {
            return -1;
        }
    } else if (prepareAgainIfFlagged(sConn, sNode, aStmt) != 0) {
        return -1;
    }
    ulpReportSuccess(aStmt);
    return 0;
}

int ulpDeclareStmt(const char *aConnName, ulpSqlStatement *aStmt, void *)
{
    ulpConnNode *sConn = connectionForName(aConnName, aStmt);
    if (sConn == nullptr) {
        return -1;
    }
    if (ulpLibStLookupStmt(&sConn->mStmtTab, stmtNameOf(aStmt)) == nullptr &&
        newNamedStmt(sConn, aStmt, false) == nullptr) {
        return -1;
    }
    ulpReportSuccess(aStmt);
    return 0;
}

int ulpExecute(const char *aConnName, ulpSqlStatement *aStmt, void *)
{
    ulpConnNode *sConn = ulpLibConGetUsable(aConnName, aStmt);
    ulpStmtNode *sNode = sConn == nullptr ? nullptr : findStmt(sConn, aStmt);
    if (sNode == nullptr || arraySettings(aStmt) != 0) {
        return -1;
    }
    if (sNode->mStmtState == ULP_NODE_INITIAL) {
        ulpReportError(aStmt, ULP_OUTCOME_ERROR, true, ULP_ERR_STMT_NOT_PREPARED, sNode->mStmtName);
        return -1;
    }
    if (prepareAgainIfFlagged(sConn, sNode, aStmt) != 0) {
        return -1;
    }
    if (aStmt->mNumofhostvar > 0 &&
        ulpBindParam(sConn, sNode, sNode->mStmt, aStmt, sNode->mStmtState != ULP_NODE_PREPARE) != 0) {
        return -1;
    }
    return ulpExecuteCore(sConn, sNode, aStmt, sNode->mStmt);
}

// ---- Cursors ----

namespace {

// DECLARE CURSOR ... FOR a prepared statement.
int declareCursorForStmt(ulpConnNode *aConn, ulpSqlStatement *aStmt)
{
    ulpStmtNode *sNode = findStmt(aConn, aStmt);
    if (sNode == nullptr) {
        return -1;
    }
    ulpStmtNode *sDeclared = ulpLibStLookupCur(&aConn->mCursorTab, curNameOf(aStmt));
    if (sDeclared != nullptr && sDeclared != sNode) {
        if (sDeclared->mStmtName[0] != '\0') {
            unlinkCursor(aConn, sDeclared);
        } else if (releaseCursorOnly(aConn, sDeclared, aStmt) != 0) {
            return -1;
        }
    }
    const bool sNewLink = sDeclared != sNode;
    if (sNewLink) {
        if (sNode->mCursorName[0] != '\0') {
            unlinkCursor(aConn, sNode);
        }
        ulpLibStAddCurLink(&aConn->mCursorTab, sNode, curNameOf(aStmt));
    }
    if (ulpIsNeedReprepare(sNode, aStmt)) {
        if (prepareOnNewHandle(aConn, sNode, aStmt) != 0) {
            return -1;
        }
        sNode->mCurState = ULP_CURSOR_DECLARE;
    } else if (sNewLink) {
        sNode->mCurState = ULP_CURSOR_DECLARE;
    }
    ulpReportSuccess(aStmt);
    return 0;
}

// DECLARE CURSOR ... FOR a SELECT of the cursor's own.
int declareCursorForSelect(ulpConnNode *aConn, ulpSqlStatement *aStmt)
{
    ulpStmtNode *sNode = ulpLibStLookupCur(&aConn->mCursorTab, curNameOf(aStmt));
    bool         sPrepare = true;   // steps 3 on: attributes and preparation
    bool         sKeepState = false;
    if (sNode != nullptr && !ulpIsNeedReprepare(sNode, aStmt)) {
        if (sNode->mCurState != ULP_CURSOR_INITIAL) {
            sPrepare = false;
            sKeepState = true;
            if (sNode->mNeedReprepare == 1 &&
                (ulpSetStmtAttr4Prepare(aConn, sNode, aStmt) != 0 || prepareAgainIfFlagged(aConn, sNode, aStmt) != 0)) {
                return -1;
            }
        }
    } else if (sNode != nullptr && sNode->mStmtName[0] == '\0') {
        // The changed text or cursor attributes go on a new handle (a node whose handle
        // could not be made again gets one too), as for a cursor of a named statement.
        if (renewHandle(aConn, sNode, aStmt) != 0) {
            return -1;
        }
    } else if (sNode != nullptr) {
        unlinkCursor(aConn, sNode);
        sNode = nullptr;
    }
    if (sNode == nullptr) {
        sNode = ulpLibStNewNode(aStmt, nullptr);
        if (sNode == nullptr) {
            return -1;
        }
        if (ulpAllocStmtHandle(aConn, sNode, aStmt) != 0) {
            ulpLibStFreeNode(sNode);
            return -1;
        }
        ulpLibStAddCurLink(&aConn->mCursorTab, sNode, curNameOf(aStmt));
    }
    if (sPrepare && (ulpSetStmtAttr4Prepare(aConn, sNode, aStmt) != 0 ||
                     prepareText(aConn, sNode, aStmt->mStmt != nullptr ? aStmt->mStmt : "", aStmt) != 0)) {
        return -1;
    }
    if (aStmt->mNumofhostvar > 0 &&
        (arraySettings(aStmt) != 0 || ulpBindParam(aConn, sNode, sNode->mStmt, aStmt, false) != 0)) {
        return -1;
    }
    if (!sKeepState) {
        sNode->mCurState = ULP_CURSOR_DECLARE;
    }
    ulpReportSuccess(aStmt);
    return 0;
}

} // namespace

int ulpDeclareCursor(const char *aConnName, ulpSqlStatement *aStmt, void *)
{
    ulpConnNode *sConn = ulpLibConGetUsable(aConnName, aStmt);
    if (sConn == nullptr) {
        return -1;
    }
    if (curNameOf(aStmt)[0] == '\0') {
        ulpReportError(aStmt, ULP_OUTCOME_NO_CURSOR, true, ULP_ERR_NO_CURSOR, "");
        return -1;
    }
    return stmtNameOf(aStmt)[0] != '\0' ? declareCursorForStmt(sConn, aStmt) : declareCursorForSelect(sConn, aStmt);
}

int ulpOpen(const char *aConnName, ulpSqlStatement *aStmt, void *)
{
    ulpConnNode *sConn = ulpLibConGetUsable(aConnName, aStmt);
    ulpStmtNode *sNode = sConn == nullptr ? nullptr : findCursor(sConn, aStmt);
    if (sNode == nullptr) {
        return -1;
    }
    ulpSetColRowSizeCore(aStmt);
    if (sNode->mCurState == ULP_CURSOR_INITIAL) {
        ulpReportError(aStmt, ULP_OUTCOME_ERROR, true, ULP_ERR_CURSOR_NOT_DECLARED, curNameOf(aStmt));
        return -1;
    }
    bool sCheck = false;
    switch (sNode->mStmtState) {
    case ULP_NODE_PREPARE:
    case ULP_NODE_CLOSE:
        if (prepareAgainIfFlagged(sConn, sNode, aStmt) != 0) {
            return -1;
        }
        break;
    case ULP_NODE_BINDING:
    case ULP_NODE_SETSTMTATTR:
    case ULP_NODE_EXECUTE:
        if (sNode->mNeedReprepare == 1) {
            if (prepareAgainIfFlagged(sConn, sNode, aStmt) != 0) {
                return -1;
            }
        } else if (SQLRETURN sRc = SQLFreeStmt(sNode->mStmt, SQL_CLOSE); !SQL_SUCCEEDED(sRc)) {
            return ulpReportCLIFailure(aStmt, sConn, sNode->mStmt, sRc);
        }
        sCheck = true;
        break;
    default:
        ulpReportError(aStmt, ULP_OUTCOME_ERROR, true, ULP_ERR_STMT_NOT_PREPARED, sNode->mStmtName);
        return -1;
    }
    if (aStmt->mNumofhostvar > 0 && ulpBindParam(sConn, sNode, sNode->mStmt, aStmt, sCheck) != 0) {
        return -1;
    }
    if (ulpExecuteCore(sConn, sNode, aStmt, sNode->mStmt) != 0) {
        return -1;
    }
    sNode->mCurState = ULP_CURSOR_OPEN;
    return 0;
}

int ulpFetch(const char *aConnName, ulpSqlStatement *aStmt, void *)
{
    ulpConnNode *sConn = ulpLibConGetUsable(aConnName, aStmt);
    ulpStmtNode *sNode = sConn == nullptr ? nullptr : findCursor(sConn, aStmt);
    if (sNode == nullptr || arraySettings(aStmt) != 0) {
        return -1;
    }
    if (sNode->mCurState != ULP_CURSOR_OPEN && sNode->mCurState != ULP_CURSOR_FETCH) {
        ulpReportError(aStmt, ULP_OUTCOME_ERROR, true, ULP_ERR_CURSOR_NOT_OPEN);
        return -1;
    }
    if (!ulpIsBoundOrExecuted(sNode)) {
        ulpReportError(aStmt, ULP_OUTCOME_ERROR, true, ULP_ERR_NOT_EXECUTED, sNode->mStmtName);
        return -1;
    }
    if ((aStmt->mNumofhostvar > 0 && ulpBindCol(sConn, sNode, sNode->mStmt, aStmt, true) != 0) ||
        setFetchAttributes(sConn, sNode, aStmt) != 0) {
        return -1;
    }
    SQLRETURN sRc = fetchByOrientation(sNode->mStmt, aStmt);
    ulpCopyVarcharLengths(aStmt);
    if (SQLDA *sSqlda = ulpSingleSqlda(aStmt); sSqlda != nullptr) {
        ulpSqldaIndicatorsOut(sNode, sSqlda);
    }
    (void)ulpReportCLI(aStmt, sConn, sNode->mStmt, sRc, ULP_ERR_HANDLE_CONNECT_OR_FETCH);
    if (ulpNullIntoNoIndicatorAllowed(aStmt)) {
        ulpReportSuccess(aStmt);
        sRc = SQL_SUCCESS;
    }
    aStmt->mSqlca->sqlerrd2 = sNode->mRowsFetched;
    if (ulpCLIFailed(sRc)) {
        return -1;
    }
    sNode->mCurState = ULP_CURSOR_FETCH;
    return 0;
}

int ulpClose(const char *aConnName, ulpSqlStatement *aStmt, void *)
{
    ulpConnNode *sConn = ulpLibConGetUsable(aConnName, aStmt);
    ulpStmtNode *sNode = sConn == nullptr ? nullptr : findCursor(sConn, aStmt);
    if (sNode == nullptr || ulpCloseStmtCore(sConn, sNode, sNode->mStmt, aStmt) != 0) {
        return -1;
    }
    ulpReportSuccess(aStmt);
    return 0;
}

int ulpCloseRelease(const char *aConnName, ulpSqlStatement *aStmt, void *)
{
    ulpConnNode *sConn = ulpLibConGetUsable(aConnName, aStmt);
    ulpStmtNode *sNode = sConn == nullptr ? nullptr : findCursor(sConn, aStmt);
    if (sNode == nullptr) {
        return -1;
    }
    if (sNode->mStmtName[0] != '\0') {
        if (ulpCloseStmtCore(sConn, sNode, sNode->mStmt, aStmt) != 0) {
            return -1;
        }
        unlinkCursor(sConn, sNode);
    } else if (releaseCursorOnly(sConn, sNode, aStmt) != 0) {
        return -1;
    }
    ulpReportSuccess(aStmt);
    return 0;
}

// ---- Describes ----

namespace {

// The SQLDA of a describe, or null after a report (the program reads it in SQLCODE
// rather than the code of its last statement).
SQLDA *describedSqlda(ulpSqlStatement *aStmt)
{
    SQLDA *sSqlda = sqldaOf(aStmt);
    if (sSqlda == nullptr || (sSqlda->N > 0 && sSqlda->T == nullptr)) {
        (void)reportNullPointer(aStmt);
        return nullptr;
    }
    return sSqlda;
}

// The SQL types of the statement's parameters (aParams) or result columns into the SQLDA.
int describe(const char *aConnName, ulpSqlStatement *aStmt, bool aParams)
{
    ulpConnNode *sConn = ulpLibConGetUsable(aConnName, aStmt);
    ulpStmtNode *sNode = sConn == nullptr ? nullptr : findStmt(sConn, aStmt);
    SQLDA       *sSqlda = sNode == nullptr ? nullptr : describedSqlda(aStmt);
    if (sSqlda == nullptr) {
        return -1;
    }
    SQLSMALLINT sCount = 0;
    SQLRETURN   sRc = aParams ? SQLNumParams(sNode->mStmt, &sCount) : SQLNumResultCols(sNode->mStmt, &sCount);
    if (!SQL_SUCCEEDED(sRc)) {
        return ulpReportCLIFailure(aStmt, sConn, sNode->mStmt, sRc);
    }
    if (sSqlda->N < sCount) {
        uint32_t sCode = aParams ? ULP_ERR_SQLDA_N_BIND : ULP_ERR_SQLDA_N_SELECT;
        ulpReportError(aStmt, ULP_OUTCOME_NO_STMT, true, sCode, sSqlda->N);
        return -1;
    }
    for (SQLSMALLINT j = 1; j <= sCount; j++) {
        SQLSMALLINT sType = 0;
        sRc = aParams ? SQLDescribeParam(sNode->mStmt, (SQLUSMALLINT)j, &sType, nullptr, nullptr, nullptr)
                      : SQLDescribeCol(sNode->mStmt, (SQLUSMALLINT)j, nullptr, 0, nullptr, &sType, nullptr, nullptr,
                                       nullptr);
        if (!SQL_SUCCEEDED(sRc)) {
            return ulpReportCLIFailure(aStmt, sConn, sNode->mStmt, sRc);
        }
        sSqlda->T[j - 1] = sType;
    }
    sSqlda->F = sCount;
    ulpReportSuccess(aStmt);
    return 0;
}

} // namespace

int ulpBindVariable(const char *aConnName, ulpSqlStatement *aStmt, void *) { return describe(aConnName, aStmt, true); }

int ulpSelectList(const char *aConnName, ulpSqlStatement *aStmt, void *) { return describe(aConnName, aStmt, false); }

int ulpSetArraySize(const char *aConnName, ulpSqlStatement *aStmt, void *)
{
    ulpConnNode *sConn = ulpLibConGetUsable(aConnName, aStmt);
    ulpStmtNode *sNode = sConn == nullptr ? nullptr : findStmt(sConn, aStmt);
    if (sNode == nullptr) {
        return -1;
    }
    const void *sValue = aStmt->mNumofhostvar > 0 && aStmt->mHostvar != nullptr ? aStmt->mHostvar[0].mHostVar : nullptr;
    if (sValue == nullptr) {
        return reportNullPointer(aStmt);
    }
    uint32_t sSize = 0;
    memcpy(&sSize, sValue, sizeof(sSize));
    if (sSize == 0) {
        ulpReportError(aStmt, ULP_OUTCOME_NO_STMT, true, ULP_ERR_ARRAY_SIZE, 0);
        return -1;
    }
    SQLRETURN sRc = SQLSetStmtAttr(sNode->mStmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)(uintptr_t)sSize, 0);
    if (!SQL_SUCCEEDED(sRc)) {
        return ulpReportCLIFailure(aStmt, sConn, sNode->mStmt, sRc);
    }
    sNode->mBindInfoArraySize = sSize;
    sNode->mBindInfoIsArray = sSize > 1 ? 1 : 0;
    sNode->mStmtState = ULP_NODE_SETSTMTATTR;
    ulpReportSuccess(aStmt);
    return 0;
}
