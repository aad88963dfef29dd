// State functions of the call frame itself, of SQLExecute, and of the environment and
// connection calls (allocation and freeing, attributes, connect and disconnect).

#include "core/vqe/vqe.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnEnv.h"
#include "ul/uln/ulnStateMachine.h"
#include "ul/uln/ulnStmt.h"

namespace {

bool atEntry(const ulnFnContext *aFnContext) { return aFnContext->mWhere == ULN_STATE_ENTRY_POINT; }

// Records aCode and refuses the call.
int32_t refuse(ulnFnContext *aFnContext, uint32_t aCode)
{
    ulnError(aFnContext, aCode);
    return -1;
}

template <size_t N>
bool isOneOf(uint32_t aValue, const uint32_t (&aList)[N])
{
    for (uint32_t sItem : aList) {
        if (sItem == aValue) {
            return true;
        }
    }
    return false;
}

ulnStmt *stmtOf(ulnFnContext *aFnContext) { return aFnContext->mHandle.mStmt; }

// The connection a statement free acts on: the argument, else the handle itself.
ulnDbc *freeTarget(ulnFnContext *aFnContext)
{
    return aFnContext->mArgs != nullptr ? static_cast<ulnDbc *>(aFnContext->mArgs) : aFnContext->mHandle.mDbc;
}

}  // namespace

/* ---- generic ---- */

int32_t ulnSFID_00(ulnFnContext *aFnContext)
{
    uint32_t sCode = aFnContext->mUlErrorCode;
    if (sCode == ULN_EI_NONE) {
        return 0;
    }
    // The invalid-handle code sets SQL_INVALID_HANDLE without a record; any other error
    // is recorded and refuses unless its class is a success or a warning.
    return ulnError(aFnContext, sCode) == 0 ? 0 : -1;
}

// Refuses a call the statement cannot take while it executes asynchronously, and says
// why: the cell's error, or a function sequence error when the cell has none.
int32_t ulnSFID_01(ulnFnContext *aFnContext)
{
    if (!atEntry(aFnContext)) {
        return 0;
    }
    uint32_t sCode = aFnContext->mUlErrorCode != ULN_EI_NONE ? aFnContext->mUlErrorCode : ULN_EI_HY010_SEQUENCE;
    return refuse(aFnContext, sCode);
}

int32_t ulnSF_NotImplemented(ulnFnContext *aFnContext)
{
    (void)aFnContext;
    return 0;
}

int32_t ulnSFID_07(ulnFnContext *aFnContext) { return ulnSF_NotImplemented(aFnContext); }
int32_t ulnSFID_70(ulnFnContext *aFnContext) { return ulnSF_NotImplemented(aFnContext); }
int32_t ulnSFID_76(ulnFnContext *aFnContext) { return ulnSF_NotImplemented(aFnContext); }
int32_t ulnSFID_94(ulnFnContext *aFnContext) { return ulnSF_NotImplemented(aFnContext); }

/* ---- SQLExecute ---- */

int32_t ulnSFID_19(ulnFnContext *aFnContext)
{
    if (atEntry(aFnContext)) {
        return 0;
    }
    int16_t sReturn = aFnContext->mSqlReturn;
    if (sReturn == SQL_SUCCESS || sReturn == SQL_SUCCESS_WITH_INFO || sReturn == SQL_NO_DATA) {
        ULN_OBJ_SET_STATE(stmtOf(aFnContext), ULN_S_S4);
    } else if (sReturn == SQL_NEED_DATA) {
        ULN_OBJ_SET_STATE(stmtOf(aFnContext), ULN_S_S8);
    }
    return 0;
}

int32_t ulnSFID_20(ulnFnContext *aFnContext)
{
    if (atEntry(aFnContext)) {
        return 0;
    }
    ulnStmt *sStmt = stmtOf(aFnContext);
    if (ulnSucceeded(aFnContext->mSqlReturn)) {
        ULN_OBJ_SET_STATE(sStmt, ULN_S_S5);
        ulnCursorOpen(&sStmt->mCursor);
    } else if (aFnContext->mSqlReturn == SQL_NEED_DATA) {
        ULN_OBJ_SET_STATE(sStmt, ULN_S_S8);
    }
    return 0;
}

int32_t ulnSFID_21(ulnFnContext *aFnContext)
{
    ulnStmt *sStmt = stmtOf(aFnContext);
    if (sStmt->mIsPrepared != 1) {
        return refuse(aFnContext, ULN_EI_HY010_SEQUENCE);
    }
    if (atEntry(aFnContext)) {
        return 0;
    }
    switch (aFnContext->mSqlReturn) {
    case SQL_SUCCESS:
    case SQL_SUCCESS_WITH_INFO:
    case SQL_NO_DATA:
        ulnStateMoveExecuted(aFnContext);
        return 0;
    case SQL_NEED_DATA:
        ULN_OBJ_SET_STATE(sStmt, ULN_S_S8);
        return 0;
    case SQL_ERROR:
        ULN_OBJ_SET_STATE(sStmt, ULN_S_S2);
        return 0;
    default:
        ulnError(aFnContext, ULN_EI_HY013_MEMORY, "Unknown SQLRETURN value. Stack corruption.");
        return -1;
    }
}

// SQLExecute with the cursor still open (S5 to S7).
static int32_t executeOnOpenCursor(ulnFnContext *aFnContext)
{
    if (!atEntry(aFnContext)) {
        ulnError(aFnContext, ULN_EI_HY013_MEMORY, "The code which should never be reached has been reached.");
        return -1;
    }
    return refuse(aFnContext, stmtOf(aFnContext)->mIsPrepared == 1 ? ULN_EI_24000_CURSOR : ULN_EI_HY010_SEQUENCE);
}

int32_t ulnSFID_22(ulnFnContext *aFnContext) { return executeOnOpenCursor(aFnContext); }
int32_t ulnSFID_23(ulnFnContext *aFnContext) { return executeOnOpenCursor(aFnContext); }

/* ---- allocating and freeing handles ---- */

int32_t ulnSFID_90(ulnFnContext *aFnContext)
{
    ulnEnv *sEnv = aFnContext->mHandle.mEnv;
    uint32_t sType = ULN_ARG_TO_INT(aFnContext->mArgs);
    if (atEntry(aFnContext)) {
        if (sType == SQL_HANDLE_ENV) {
            return 0;
        }
        if (sType == SQL_HANDLE_DBC) {
            return sEnv->mOdbcVersion != 0 ? 0 : refuse(aFnContext, ULN_EI_HY010_SEQUENCE);
        }
        ulnError(aFnContext, ULN_EI_INVALID_HANDLE);
        return -1;
    }
    // The environment has a connection only when the allocation succeeded.
    if (sType == SQL_HANDLE_DBC && ulnSucceeded(aFnContext->mSqlReturn)) {
        ULN_OBJ_SET_STATE(sEnv, ULN_S_E2);
    }
    return 0;
}

int32_t ulnSFID_60(ulnFnContext *aFnContext)
{
    if (!atEntry(aFnContext)) {
        return 0;
    }
    uint32_t sType = ULN_ARG_TO_INT(aFnContext->mArgs);
    switch (sType) {
    case SQL_HANDLE_ENV:
    case SQL_HANDLE_DBC:
        return 0;
    case SQL_HANDLE_STMT:
    case SQL_HANDLE_DESC:
        return refuse(aFnContext, ULN_EI_08003_NO_CONNECTION);
    default:
        ulnError(aFnContext, ULN_EI_HY092_OPTION, (int32_t)sType);
        return -1;
    }
}

int32_t ulnSFID_61(ulnFnContext *aFnContext)
{
    if (atEntry(aFnContext)) {
        return 0;
    }
    uint32_t sType = ULN_ARG_TO_INT(aFnContext->mArgs);
    switch (sType) {
    case SQL_HANDLE_STMT:
        if (ulnSucceeded(aFnContext->mSqlReturn)) {
            ULN_OBJ_SET_STATE(aFnContext->mHandle.mDbc, ULN_S_C5);
        }
        return 0;
    case SQL_HANDLE_ENV:
    case SQL_HANDLE_DBC:
    case SQL_HANDLE_DESC:
        return 0;
    default:
        ulnError(aFnContext, ULN_EI_HY092_OPTION, (int32_t)sType);
        return -1;
    }
}

// A connection whose last statement went returns to C4; one that leaves a transaction
// open only in manual-commit mode.
static void afterStatementFreed(ulnDbc *aDbc, bool aFromC5, bool aFromC6)
{
    int16_t sState = ULN_OBJ_GET_STATE(aDbc);
    if (aFromC5 && sState == ULN_S_C5 && aDbc->mStmtCount == 0) {
        ULN_OBJ_SET_STATE(aDbc, ULN_S_C4);
    } else if (aFromC6 && sState == ULN_S_C6 && aDbc->mAutoCommit == 1) {
        ULN_OBJ_SET_STATE(aDbc, aDbc->mStmtCount > 0 ? ULN_S_C5 : ULN_S_C4);
    }
}

int32_t ulnSFID_26(ulnFnContext *aFnContext)
{
    if (!atEntry(aFnContext)) {
        afterStatementFreed(freeTarget(aFnContext), true, true);
    }
    return 0;
}

int32_t ulnSFID_74(ulnFnContext *aFnContext)
{
    if (!atEntry(aFnContext)) {
        afterStatementFreed(freeTarget(aFnContext), true, false);
    }
    return 0;
}

int32_t ulnSFID_75(ulnFnContext *aFnContext)
{
    if (!atEntry(aFnContext)) {
        afterStatementFreed(freeTarget(aFnContext), false, true);
    }
    return 0;
}

static int32_t closeByFreeStmt(ulnFnContext *aFnContext, int16_t aPreparedState)
{
    if (!atEntry(aFnContext) && ULN_ARG_TO_INT(aFnContext->mArgs) == SQL_CLOSE) {
        ulnStmt *sStmt = stmtOf(aFnContext);
        ULN_OBJ_SET_STATE(sStmt, sStmt->mIsPrepared == 1 ? aPreparedState : (int16_t)ULN_S_S1);
    }
    return 0;
}

int32_t ulnSFID_27(ulnFnContext *aFnContext) { return closeByFreeStmt(aFnContext, ULN_S_S2); }
int32_t ulnSFID_28(ulnFnContext *aFnContext) { return closeByFreeStmt(aFnContext, ULN_S_S3); }

// After a connection is freed its environment returns to E1 when it has none left.
static int32_t afterConnectionFreed(ulnFnContext *aFnContext)
{
    if (!atEntry(aFnContext)) {
        ulnEnv *sEnv = static_cast<ulnEnv *>(aFnContext->mArgs);
        if (sEnv != nullptr && sEnv->mObjCount == 0) {
            ULN_OBJ_SET_STATE(sEnv, ULN_S_E1);
        }
    }
    return 0;
}

int32_t ulnSFID_71(ulnFnContext *aFnContext) { return afterConnectionFreed(aFnContext); }
int32_t ulnSFID_95(ulnFnContext *aFnContext) { return afterConnectionFreed(aFnContext); }

/* ---- environment attributes ---- */

int32_t ulnSFID_91(ulnFnContext *aFnContext)
{
    if (atEntry(aFnContext) && aFnContext->mHandle.mEnv->mOdbcVersion == 0) {
        return refuse(aFnContext, ULN_EI_HY010_SEQUENCE);
    }
    return 0;
}

int32_t ulnSFID_96(ulnFnContext *aFnContext)
{
    if (atEntry(aFnContext) && ULN_ARG_TO_INT(aFnContext->mArgs) != SQL_ATTR_ODBC_VERSION &&
        aFnContext->mHandle.mEnv->mOdbcVersion == 0) {
        return refuse(aFnContext, ULN_EI_HY010_SEQUENCE);
    }
    return 0;
}

/* ---- connection attributes ---- */

int32_t ulnSFID_77(ulnFnContext *aFnContext)
{
    if (!atEntry(aFnContext)) {
        return 0;
    }
    uint32_t sAttr = ULN_ARG_TO_INT(aFnContext->mArgs);
    bool sAllowed = sAttr == 0 || sAttr == 4 || (sAttr >= 101 && sAttr <= 105) || (sAttr >= 108 && sAttr <= 114) ||
                    sAttr == 121 || sAttr == 201 || sAttr == 1209 || (sAttr >= 2003 && sAttr <= 2014) ||
                    (sAttr >= 2028 && sAttr <= 2030) || (sAttr >= 2033 && sAttr <= 2037) || sAttr == 2041 ||
                    sAttr == 2042 || sAttr == 2044 || sAttr == 2048 || sAttr == 2059 || sAttr == 10014;
    return sAllowed ? 0 : refuse(aFnContext, ULN_EI_08003_NO_CONNECTION);
}

// SQLGetInfo on a connection not yet connected: only the ODBC versions are known.
int32_t ulnSFID_78(ulnFnContext *aFnContext)
{
    static const uint32_t sAnsweredUnconnected[] = {SQL_ODBC_VER, SQL_DRIVER_ODBC_VER};
    if (atEntry(aFnContext) && !isOneOf(ULN_ARG_TO_INT(aFnContext->mArgs), sAnsweredUnconnected)) {
        return refuse(aFnContext, ULN_EI_08003_NO_CONNECTION);
    }
    return 0;
}

int32_t ulnSFID_82(ulnFnContext *aFnContext)
{
    static const uint32_t sNeedConnection[] = {106, 107};
    if (atEntry(aFnContext) && isOneOf(ULN_ARG_TO_INT(aFnContext->mArgs), sNeedConnection)) {
        return refuse(aFnContext, ULN_EI_08003_NO_CONNECTION);
    }
    return 0;
}

// Attributes that cannot change in the connection's state: those of aNotNow give HY011,
// those of aInUse 08002.
template <size_t N, size_t M>
static int32_t refuseListedAttribute(ulnFnContext *aFnContext, const uint32_t (&aNotNow)[N],
                                     const uint32_t (&aInUse)[M])
{
    if (!atEntry(aFnContext)) {
        return 0;
    }
    uint32_t sAttr = ULN_ARG_TO_INT(aFnContext->mArgs);
    if (isOneOf(sAttr, aNotNow)) {
        return refuse(aFnContext, ULN_EI_HY011_NOT_NOW);
    }
    if (isOneOf(sAttr, aInUse)) {
        return refuse(aFnContext, ULN_EI_08002_NAME_IN_USE);
    }
    return 0;
}

int32_t ulnSFID_83(ulnFnContext *aFnContext)
{
    static const uint32_t sNotNow[] = {109, 112, 2022, 2025, 2034};
    static const uint32_t sInUse[] = {110, 2005, 2007, 2028, 2029, 2030, 2031, 2041};
    return refuseListedAttribute(aFnContext, sNotNow, sInUse);
}

int32_t ulnSFID_84(ulnFnContext *aFnContext)
{
    static const uint32_t sNotNow[] = {109, 112, 121, 201, 2004, 2005, 2022, 2025, 2028, 2029, 2030, 2031, 2034, 2041};
    static const uint32_t sInUse[] = {110, 2007};
    return refuseListedAttribute(aFnContext, sNotNow, sInUse);
}

/* ---- connect and disconnect ---- */

static int32_t connectedOnSuccess(ulnFnContext *aFnContext)
{
    if (!atEntry(aFnContext) && ulnSucceeded(aFnContext->mSqlReturn)) {
        ULN_OBJ_SET_STATE(aFnContext->mHandle.mDbc, ULN_S_C4);
    }
    return 0;
}

int32_t ulnSFID_85(ulnFnContext *aFnContext) { return connectedOnSuccess(aFnContext); }
int32_t ulnSFID_68(ulnFnContext *aFnContext) { return connectedOnSuccess(aFnContext); }

vqp_bool_t ulnDbcHasBusyStmt(ulnDbc *aDbc)
{
    for (vqlListNode *sNode = aDbc->mStmtList.mNext; sNode != &aDbc->mStmtList; sNode = sNode->mNext) {
        if (static_cast<ulnObject *>(sNode->mData)->mState > ULN_S_S7) {
            return VQP_TRUE;
        }
    }
    return VQP_FALSE;
}

int32_t ulnSFID_67(ulnFnContext *aFnContext)
{
    ulnDbc *sDbc = aFnContext->mHandle.mDbc;
    if (atEntry(aFnContext)) {
        return ulnDbcHasBusyStmt(sDbc) == VQP_TRUE ? refuse(aFnContext, ULN_EI_HY010_SEQUENCE) : 0;
    }
    if (ulnSucceeded(aFnContext->mSqlReturn)) {
        ULN_OBJ_SET_STATE(sDbc, ULN_S_C2);
    }
    return 0;
}
