// SQLSetStmtAttr, SQLGetStmtAttr and SQLSetScrollOptions: the cores, the cursor-attribute
// cascades, descriptor install, prefetch attributes and the state functions.

#include <cstring>

#include "cm/cmn/cmn.h"
#include "ul/uln/ulnCallFrame.h"
#include "ul/uln/ulnAllocHandle.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDesc.h"
#include "ul/uln/ulnGetInfo.h"
#include "ul/uln/ulnStateMachine.h"
#include "ul/uln/ulnStmtAttr.h"
#include "ul/uln/ulnTraceLog.h"

namespace {

// Valid only for a context opened on a statement, since the handle is read as one without a check.
ulnStmt *stmtOf(ulnFnContext *aFnContext) { return aFnContext->mHandle.mStmt; }

// Reports a change the driver made to another attribute than the one being set.
void warnChanged(ulnFnContext *aFnContext, const char *aText)
{
    ulnError(aFnContext, ULN_EI_01S02_OPTION_CHANGED, aText);
}

// Sets a cursor field that another attribute pulls along, warning only when it changes.
void pullAlong(ulnFnContext *aFnContext, uint32_t *aField, uint32_t aValue, const char *aText)
{
    // An equal value is skipped so that the application is not warned about a change that did not
    // happen.
    if (*aField != aValue) {
        *aField = aValue;
        warnChanged(aFnContext, aText);
    }
}

// The attributes that the state functions ulnSFID_50 and ulnSFID_51 treat specially. An attribute
// added to the cursor group must be listed here as well, or they will let it through as an
// ordinary one.
constexpr int32_t kCursorAttrs[] = {SQL_ATTR_CURSOR_TYPE,      SQL_ATTR_CONCURRENCY,      SQL_ATTR_SIMULATE_CURSOR,
                                    SQL_ATTR_USE_BOOKMARKS,    SQL_ATTR_CURSOR_SCROLLABLE, SQL_ATTR_CURSOR_SENSITIVITY};

// The state functions receive only the context, so the attribute id travels in its argument slot,
// packed by the call frame in ulnSetStmtAttr and ulnGetStmtAttr. It has no meaning for calls that
// pack something else.
int32_t attributeOf(ulnFnContext *aFnContext) { return (int32_t)ULN_ARG_TO_INT(aFnContext->mArgs); }


}  // namespace

/* ---- the cursor cascades ---- */

namespace {

// Turns a table field code into the address of the cursor member. Codes without a member give
// null, so callers must rule out ULN_CURSOR_FIELD_NONE before writing through the result.
uint32_t *cursorField(ulnCursor *aCursor, ulnCursorField aField)
{
    switch (aField) {
    case ULN_CURSOR_FIELD_TYPE: return &aCursor->mType;
    case ULN_CURSOR_FIELD_SCROLLABLE: return &aCursor->mScrollable;
    case ULN_CURSOR_FIELD_SENSITIVITY: return &aCursor->mSensitivity;
    case ULN_CURSOR_FIELD_CONCURRENCY: return &aCursor->mConcurrency;
    default: return nullptr;
    }
}

// Tests the condition of one pull against the cursor as it stands now. A forward-only, read-only
// cursor meets ULN_CURSOR_PULL_IF_FORWARD_READ_ONLY but not its NOT_READ_ONLY counterpart; a
// cursor of another type meets neither.
bool pullApplies(const ulnCursor *aCursor, ulnCursorPullWhen aWhen)
{
    bool sForward = aCursor->mType == SQL_CURSOR_FORWARD_ONLY;
    bool sReadOnly = aCursor->mConcurrency == SQL_CONCUR_READ_ONLY;
    switch (aWhen) {
    case ULN_CURSOR_PULL_IF_SCROLLABLE: return aCursor->mScrollable == SQL_SCROLLABLE;
    case ULN_CURSOR_PULL_IF_NOT_SCROLLABLE: return aCursor->mScrollable != SQL_SCROLLABLE;
    case ULN_CURSOR_PULL_IF_FORWARD_READ_ONLY: return sForward && sReadOnly;
    case ULN_CURSOR_PULL_IF_FORWARD_NOT_READ_ONLY: return sForward && !sReadOnly;
    // A condition not listed above makes the pull unconditional.
    default: return true;
    }
}

}  // namespace

// Applies one cursor attribute by table: finds the row for this attribute and value, stores the
// row's value, then adjusts the dependent fields and warns for each one that really changes.
int32_t ulnStmtApplyCursorCascade(ulnFnContext *aFnContext, int32_t aAttribute, uint32_t aValue)
{
    const ulnCursorCascade *sRow = nullptr;
    // The search stops at the first match, so a second row with the same attribute and value would
    // have no effect.
    for (uint32_t i = 0; i < gUlnCursorCascadeCount && sRow == nullptr; i++) {
        if (gUlnCursorCascadeTable[i].mAttribute == aAttribute && gUlnCursorCascadeTable[i].mValue == aValue) {
            sRow = &gUlnCursorCascadeTable[i];
        }
    }
    // The table doubles as the list of legal values. A pair without a row is refused before the
    // cursor is touched.
    if (sRow == nullptr) {
        return ulnStateRefuse(aFnContext, ULN_EI_HY024_ATTR_VALUE);
    }
    ulnCursor *sCursor = &stmtOf(aFnContext)->mCursor;
    // Set when the row stores something other than what was asked for; the application learns of
    // it through a warning, and the call still succeeds.
    if (sRow->mSubstituted != nullptr) {
        warnChanged(aFnContext, sRow->mSubstituted);
    }
    // Stored before the pulls run, because their conditions must see the new value.
    if (sRow->mField != ULN_CURSOR_FIELD_NONE) {
        *cursorField(sCursor, sRow->mField) = sRow->mStored;
    }
    // Pulls run in table order and each condition is tested afresh, so an earlier pull can decide
    // whether a later one applies.
    for (const ulnCursorPull &sPull : sRow->mPulls) {
        if (sPull.mField != ULN_CURSOR_FIELD_NONE && pullApplies(sCursor, sPull.mWhen)) {
            pullAlong(aFnContext, cursorField(sCursor, sPull.mField), sPull.mValue, sPull.mText);
        }
    }
    return 0;
}

/* ---- the table's lookups ---- */

const ulnStmtAttr *ulnStmtAttrFind(int32_t aAttribute)
{
    // A linear search by id. An unknown id gives null, which each caller must handle.
    for (uint32_t i = 0; i < gUlnStmtAttrCount; i++) {
        if (gUlnStmtAttrTable[i].mId == aAttribute) {
            return &gUlnStmtAttrTable[i];
        }
    }
    return nullptr;
}

vqp_bool_t ulnStmtAttrIsCursorAttr(int32_t aAttribute)
{
    for (int32_t sId : kCursorAttrs) {
        if (sId == aAttribute) {
            return VQP_TRUE;
        }
    }
    return VQP_FALSE;
}

/* ---- checks ---- */

int32_t ulnStmtAttrCheckUnsupportedAttr(ulnFnContext *aFnContext, int32_t aAttribute)
{
    const ulnStmtAttr *sRow = ulnStmtAttrFind(aAttribute);
    // Only attributes known but marked unsupported are refused here. An unknown one passes with 0
    // and is left for the caller's own lookup to report.
    if (sRow != nullptr && sRow->mKind == ULN_STMT_ATTR_UNSUPPORTED) {
        return ulnStateRefuse(aFnContext, ULN_EI_HYC00_NOT_IMPLEMENTED);
    }
    return 0;
}

int32_t ulnSetStmtAttrCheckHY011(ulnFnContext *aFnContext)
{
    // Refuses the change once the statement is prepared, whether or not a cursor is open.
    return stmtOf(aFnContext)->mIsPrepared != 0 ? ulnStateRefuse(aFnContext, ULN_EI_HY011_NOT_NOW) : 0;
}

int32_t ulnSetStmtAttrCheck24000(ulnFnContext *aFnContext)
{
    return ulnStmtIsCursorOpen(stmtOf(aFnContext)) == VQP_TRUE ? ulnStateRefuse(aFnContext, ULN_EI_24000_CURSOR) : 0;
}

// Accepts only descriptors an application may install. Reads the descriptor's header, so a
// non-null handle must already be known to be live.
int32_t ulnSetStmtAttrCheckHY017(ulnFnContext *aFnContext, ulnDesc *aDesc)
{
    if (aDesc == nullptr) {
        return ulnStateRefuse(aFnContext, ULN_EI_HY009_NULL_POINTER);
    }
    uint32_t sKind = aDesc->mObj.mDescType;
    if (sKind == ULN_DESC_TYPE_IRD || sKind == ULN_DESC_TYPE_IPD) {
        return ulnStateRefuse(aFnContext, ULN_EI_HY017_IMPLICIT_DESC);
    }
    return 0;
}

/* ---- the cursor attributes ---- */

int32_t ulnSetStmtAttrDoCursorType(ulnFnContext *aFnContext, uint32_t aValue)
{
    // This and the next three setters only fix the attribute id; which values are legal and what
    // they drag along is decided by the cascade table.
    return ulnStmtApplyCursorCascade(aFnContext, SQL_ATTR_CURSOR_TYPE, aValue);
}

int32_t ulnSetStmtAttrDoConcurrency(ulnFnContext *aFnContext, uint32_t aValue)
{
    return ulnStmtApplyCursorCascade(aFnContext, SQL_ATTR_CONCURRENCY, aValue);
}

int32_t ulnSetStmtAttrDoScrollable(ulnFnContext *aFnContext, uint32_t aValue)
{
    return ulnStmtApplyCursorCascade(aFnContext, SQL_ATTR_CURSOR_SCROLLABLE, aValue);
}

int32_t ulnSetStmtAttrDoSensitivity(ulnFnContext *aFnContext, uint32_t aValue)
{
    return ulnStmtApplyCursorCascade(aFnContext, SQL_ATTR_CURSOR_SENSITIVITY, aValue);
}

/* ---- sizes ---- */

int32_t ulnSetStmtAttrRowArraySize(ulnFnContext *aFnContext, uint32_t aValue)
{
    ulnStmt *sStmt = stmtOf(aFnContext);
    // Zero means no earlier size is remembered. Only the first change records one: going from 1 to
    // 10 and then to 20 leaves 1 here, not 10.
    if (sStmt->mPrevRowArraySize == 0) {
        sStmt->mPrevRowArraySize = ulnStmtGetAttrRowArraySize(sStmt);
    }
    // A size of 0 is ignored and the call still succeeds with the current size kept.
    if (aValue != 0) {
        ulnStmtSetAttrRowArraySize(sStmt, aValue);
    }
    return 0;
}

int32_t ulnSetStmtAttrRowsetSize(ulnFnContext *aFnContext, uint32_t aValue)
{
    ulnStmt *sStmt = stmtOf(aFnContext);
    // Shares its memory slot with ulnSetStmtAttrRowArraySize, so whichever setter runs first fills
    // it and the other leaves it alone.
    if (sStmt->mPrevRowArraySize == 0) {
        sStmt->mPrevRowArraySize = sStmt->mAttrRowsetSize;
    }
    sStmt->mAttrRowsetSize = aValue;
    return 0;
}

int32_t ulnSetStmtAttrPrefetchSize(ulnFnContext *aFnContext, int32_t aAttribute, uint32_t aValue)
{
    ulnStmt *sStmt = stmtOf(aFnContext);
    // The three prefetch limits exclude each other: all are cleared and one is set, so the last
    // call wins. Setting rows to 100 and then blocks to 4 leaves rows at 0.
    sStmt->mAttrPrefetchRows = 0;
    sStmt->mAttrPrefetchBlocks = 0;
    sStmt->mAttrPrefetchMemory = 0;
    switch (aAttribute) {
    case ZEPHALON_PREFETCH_ROWS:
        // A value that is negative as a signed number is taken as the largest row count, so
        // 0xFFFFFFFF becomes 2147483647.
        sStmt->mAttrPrefetchRows = (int32_t)aValue < 0 ? (uint32_t)INT32_MAX : aValue;
        break;
    case ZEPHALON_PREFETCH_BLOCKS: sStmt->mAttrPrefetchBlocks = aValue; break;
    // Every other attribute id lands here as the memory limit, so the caller must pass nothing but
    // prefetch attributes.
    default: sStmt->mAttrPrefetchMemory = aValue; break;
    }
    return 0;
}

/* ---- descriptors ---- */

int32_t ulnSetStmtAttrAppDesc(ulnFnContext *aFnContext, ulnDesc *aDesc, uint32_t aKind)
{
    ulnStmt *sStmt = stmtOf(aFnContext);
    // A handle that is no live descriptor is refused before anything of it is read.
    if (aDesc != nullptr && (ulnObjectIsLive(aDesc) != VQP_TRUE || ULN_OBJ_GET_TYPE(aDesc) != ULN_OBJ_TYPE_DESC)) {
        return ulnStateRefuse(aFnContext, ULN_EI_HY024_ATTR_VALUE);
    }
    // A null handle gets past the test above on purpose and is refused here with its own
    // diagnostic.
    if (ulnSetStmtAttrCheckHY017(aFnContext, aDesc) != 0) {
        return -1;
    }
    bool      sIsArd = aKind == ULN_DESC_TYPE_ARD;
    ulnDesc  *sCurrent = sIsArd ? sStmt->mAttrArd : sStmt->mAttrApd;
    // Null as long as the statement still uses its own descriptor; in that case any implicit
    // descriptor other than the current one fails the comparison below.
    ulnDesc  *sImplicit = sIsArd ? sStmt->mOrgArd : sStmt->mOrgApd;
    if (aDesc->mAllocType == ULN_DESC_ALLOCTYPE_IMPLICIT) {
        // Only the statement's own implicit descriptor of that kind may come back; another
        // statement's would be freed under this one.
        if (aDesc == sCurrent) {
            return 0;
        }
        if (aDesc != sImplicit) {
            return ulnStateRefuse(aFnContext, ULN_EI_HY017_IMPLICIT_DESC);
        }
        // Must come before the recovery, which overwrites the current pointer without unlinking
        // the statement.
        ulnDescRemoveStmtFromAssociatedStmtList(sStmt, sCurrent);
        return sIsArd ? ulnRecoverOriginalArd(sStmt) : ulnRecoverOriginalApd(sStmt);
    }
    // A descriptor allocated by the application must belong to the same connection as the
    // statement.
    if (aDesc->mParentObject != &sStmt->mParentDbc->mObj) {
        return ulnStateRefuse(aFnContext, ULN_EI_HY024_ATTR_VALUE);
    }
    // Setting the descriptor already in use changes nothing, and returning here keeps the
    // statement from being unlinked and linked again.
    if (aDesc == sCurrent) {
        return 0;
    }
    (void)(sIsArd ? ulnStmtSetArd(sStmt, aDesc) : ulnStmtSetApd(sStmt, aDesc));
    // The setter has only swapped the pointer. This link is the one taken back when the descriptor
    // is later replaced or the original recovered.
    if (ulnDescAddStmtToAssociatedStmtList(sStmt, aDesc) != 0) {
        ulnError(aFnContext, ULN_EI_HY001_MEMORY, "ulnSetStmtAttr");
        return -1;
    }
    return 0;
}

/* ---- prefetch ---- */

int32_t ulnStmtSetAttrPrefetchAsync(ulnFnContext *aFnContext, uint32_t aValue)
{
    ulnStmt *sStmt = stmtOf(aFnContext);
    ulnDbc  *sDbc = sStmt->mParentDbc;
    bool     sOpen = ulnStmtIsCursorOpen(sStmt) == VQP_TRUE;
    // Switching off ends the running prefetch only if this statement is the one prefetching on the
    // connection. If ending it fails, the attribute stays on.
    if (aValue == 0) {
        if (sOpen && sDbc->mAsyncPrefetchStmt == sStmt &&
            ulnFetchEndAsync(aFnContext, &sDbc->mPtContext) != 0) {
            return -1;
        }
        sStmt->mAttrPrefetchAsync = 0;
        return 0;
    }
    // Asynchronous prefetch is limited to TCP and SSL links; on other links the attribute is
    // refused and stays unchanged.
    uint32_t sImpl = ulnDbcGetCmiLinkImpl(sDbc);
    if (sImpl != CMN_LINK_IMPL_TCP && sImpl != CMN_LINK_IMPL_SSL) {
        return ulnStateRefuse(aFnContext, ULN_EI_HY011_NOT_NOW);
    }
    // The prefetch state is allocated on first use and kept when the attribute is switched off, so
    // switching on again reuses it without a second initialisation.
    if (sStmt->mSemiAsyncPrefetch == nullptr) {
        if (ulnAllocSemiAsyncPrefetch(&sStmt->mSemiAsyncPrefetch) != 0) {
            ulnError(aFnContext, ULN_EI_HY001_MEMORY, "ulnStmtSetAttrPrefetchAsync");
            return -1;
        }
        ulnInitSemiAsyncPrefetch(sStmt);
    }
    // With no open cursor the call only records the wish. With one open, prefetching has to start
    // right away, which needs a forward-only, read-only cursor.
    if (sOpen) {
        if (sStmt->mCursor.mType != SQL_CURSOR_FORWARD_ONLY ||
            sStmt->mCursor.mConcurrency != SQL_CONCUR_READ_ONLY) {
            return ulnStateRefuse(aFnContext, ULN_EI_HY011_NOT_NOW);
        }
        // A connection carries one asynchronous prefetch at a time. A free slot is taken now, and
        // if this statement already holds it there is nothing to start.
        if (sDbc->mAsyncPrefetchStmt == nullptr) {
            if (ulnFetchBeginAsync(aFnContext, &sDbc->mPtContext) != 0) {
                return -1;
            }
        } else if (sDbc->mAsyncPrefetchStmt != sStmt) {
            // A warning although its class is HY000: the fetches simply stay synchronous.
            ulnError(aFnContext, ULN_EI_HY000_SYNC_PREFETCH);
            // Written after ulnError so that the warning level is what remains as the return code.
            aFnContext->mSqlReturn = SQL_SUCCESS_WITH_INFO;
        }
    }
    // Also reached when another statement holds the connection's slot, so the attribute reads 1
    // although this open cursor goes on fetching synchronously.
    sStmt->mAttrPrefetchAsync = 1;
    return 0;
}

int32_t ulnStmtSetAttrPrefetchAutoTuning(ulnFnContext *aFnContext, uint32_t aValue)
{
    ulnStmt *sStmt = stmtOf(aFnContext);
    // Tuning is started or stopped at once only for the statement that is prefetching now;
    // otherwise the value is just recorded.
    if (ulnStmtIsCursorOpen(sStmt) == VQP_TRUE && sStmt->mParentDbc->mAsyncPrefetchStmt == sStmt) {
        if (sStmt->mAttrPrefetchAutoTuning == 1 && aValue == 0) {
            (void)ulnFetchEndAutoTuning(aFnContext);
        } else if (sStmt->mAttrPrefetchAutoTuning == 0 && aValue == 1) {
            (void)ulnFetchBeginAutoTuning(aFnContext);
        }
    }
    // Stored last because the comparisons above need the previous value: only a move from 1 to 0
    // or from 0 to 1 acts. It is stored whatever the begin or end call returned.
    sStmt->mAttrPrefetchAutoTuning = (uint8_t)aValue;
    return 0;
}

int32_t ulnStmtSetAttrPrefetchAutoTuningMin(ulnFnContext *aFnContext, uint32_t aValue)
{
    // The bound is not compared with the maximum, so the application can set the two in either
    // order.
    stmtOf(aFnContext)->mAttrPrefetchAutoTuningMin = aValue;
    ulnTraceLogPrefetchAsyncStat(aFnContext, "auto-tuning : ZEPHALON_PREFETCH_AUTO_TUNING_MIN = %u", aValue);
    return 0;
}

int32_t ulnStmtSetAttrPrefetchAutoTuningMax(ulnFnContext *aFnContext, uint32_t aValue)
{
    stmtOf(aFnContext)->mAttrPrefetchAutoTuningMax = aValue;
    ulnTraceLogPrefetchAsyncStat(aFnContext, "auto-tuning : ZEPHALON_PREFETCH_AUTO_TUNING_MAX = %u", aValue);
    return 0;
}

/* ---- the calls ---- */

int16_t ulnSetStmtAttr(ulnStmt *aStmt, int32_t aAttribute, void *aValue)
{
    // The frame carries the attribute id into the context, where the state functions read it
    // through attributeOf. If the frame is not entered, the setter is skipped and the context's
    // return code is the answer.
    ulnCallFrame sFrame(ULN_FID_SETSTMTATTR, aStmt, ULN_OBJ_TYPE_STMT, __func__, ULN_ARG_FROM_INT(aAttribute));
    ulnFnContext &sFnContext = sFrame.mFnContext;
    if (sFrame.entered()) {
        const ulnStmtAttr *sRow = ulnStmtAttrFind(aAttribute);
        int32_t            sRc = 0;
        // An id that is unknown and one that can only be read are reported alike.
        if (sRow == nullptr || sRow->mSet == nullptr) {
            ulnError(&sFnContext, ULN_EI_HY092_OPTION, aAttribute);
            sRc = -1;
        } else if (sRow->mNeedsClosedUnprepared == VQP_TRUE &&
                   (ulnSetStmtAttrCheck24000(&sFnContext) != 0 || ulnSetStmtAttrCheckHY011(&sFnContext) != 0)) {
            // The cursor test comes first and stops the second, so a prepared statement with an
            // open cursor gets the single diagnostic 24000.
            sRc = -1;
        } else {
            // The value crosses as a bare integer wide enough for a pointer; each setter decides
            // whether it is a number or an address.
            sRc = sRow->mSet(&sFnContext, aStmt, (uintptr_t)aValue);
        }
        (void)sFrame.leave(sRc);
    }
    // Read after the frame has been left, so the trace shows the final outcome. It prints the low
    // 32 bits of the value, which shortens a 64-bit pointer.
    bool sOk = ulnSucceeded(sFnContext.mSqlReturn);
    ULN_TRACE_LOG(&sFnContext, sOk ? ULN_TRACE_LOG_LEVEL_MID : ULN_TRACE_LOG_LEVEL_LOW, nullptr, 0,
                  sFrame.caller(), sOk ? " [%2d val: 0x%08x]" : " [%2d val: 0x%08x] fail",
                  (int)aAttribute, (unsigned)(uintptr_t)aValue);
    return sFnContext.mSqlReturn;
}

int16_t ulnGetStmtAttr(ulnStmt *aStmt, int32_t aAttribute, void *aValue, int32_t aBufferLength,
                       int32_t *aStringLength)
{
    (void)aBufferLength;  // every value has a fixed size
    ulnCallFrame sFrame(ULN_FID_GETSTMTATTR, aStmt, ULN_OBJ_TYPE_STMT, __func__, ULN_ARG_FROM_INT(aAttribute));
    if (!sFrame.entered()) {
        return sFrame.result();
    }
    ulnFnContext &sFnContext = sFrame.mFnContext;
    // Tested before the lookup so that a known but unsupported attribute answers as not
    // implemented instead of as an invalid option.
    if (ulnStmtAttrCheckUnsupportedAttr(&sFnContext, aAttribute) == 0) {
        const ulnStmtAttr *sRow = ulnStmtAttrFind(aAttribute);
        uint64_t           sValue = 0;
        if (sRow == nullptr || sRow->mGet == nullptr) {
            ulnError(&sFnContext, ULN_EI_HY092_OPTION, aAttribute);
            if (aStringLength != nullptr) {
                *aStringLength = 0;
            }
        } else if (sRow->mGet(&sFnContext, aStmt, &sValue) == 0) {
            // Integer attributes are returned in 4 bytes, the other kinds in 8, and the
            // application's buffer must have that room because its stated length is not consulted.
            int32_t sSize = sRow->mKind == ULN_STMT_ATTR_INTEGER ? 4 : 8;
            // The value pointer may be null, in which case only the size is reported.
            if (aValue != nullptr) {
                if (sSize == 4) {
                    // Narrowed before copying, so the right four bytes are taken on big-endian
                    // machines too.
                    uint32_t sNarrow = (uint32_t)sValue;
                    memcpy(aValue, &sNarrow, 4);
                } else {
                    memcpy(aValue, &sValue, 8);
                }
            }
            if (aStringLength != nullptr) {
                *aStringLength = sSize;
            }
        }
    }
    (void)sFrame.leave();
    return sFnContext.mSqlReturn;
}

int16_t ulnSetScrollOptions(ulnStmt *aStmt, uint16_t aConcurrency, int32_t aKeysetSize, uint16_t aRowsetSize)
{
    // Checked by hand because this function opens no call frame of its own; the handle must be
    // known good before a context is built on it.
    if (ulnObjectIsLive(aStmt) != VQP_TRUE || ULN_OBJ_GET_TYPE(aStmt) != ULN_OBJ_TYPE_STMT) {
        return SQL_INVALID_HANDLE;
    }
    ulnFnContext sFnContext;
    ulnInitFnContext(&sFnContext, ULN_FID_SETSTMTATTR, aStmt, ULN_OBJ_TYPE_STMT);

    uint16_t sInfoType = SQL_KEYSET_CURSOR_ATTRIBUTES2;  // keyset driven, and every positive keyset size
    switch (aKeysetSize) {
    case SQL_SCROLL_FORWARD_ONLY: sInfoType = SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES2; break;
    case SQL_SCROLL_STATIC: sInfoType = SQL_STATIC_CURSOR_ATTRIBUTES2; break;
    case SQL_SCROLL_DYNAMIC: sInfoType = SQL_DYNAMIC_CURSOR_ATTRIBUTES2; break;
    case SQL_SCROLL_KEYSET_DRIVEN: break;
    default:
        // Zero and the negative values named above are cursor types. Another negative number, such
        // as -4, is neither a type nor a size and is refused.
        if (aKeysetSize < 0) {
            ulnError(&sFnContext, ULN_EI_HY107_ROW_VALUE);
            return sFnContext.mSqlReturn;
        }
        break;
    }
    // The answer table itself: no call frame on the connection, so no diagnostic there.
    uint32_t sMask = ulnGetInfoNumber(sInfoType);
    // Indexed by the concurrency value: 1 to 4 give the bits 0x1, 0x2, 0x4 and 0x8, so concurrency
    // 2 is allowed when bit 0x2 is in the mask. Entry 0 is a filler.
    static const uint32_t kConcurrencyBits[] = {0, 0x1, 0x2, 0x4, 0x8};
    // The range test comes first because it guards the array index in the second half.
    if (aConcurrency < SQL_CONCUR_READ_ONLY || aConcurrency > SQL_CONCUR_VALUES ||
        (sMask & kConcurrencyBits[aConcurrency]) == 0) {
        ulnError(&sFnContext, ULN_EI_HYC00_IGNORED);
        return sFnContext.mSqlReturn;
    }
    // The options are set through complete ulnSetStmtAttr calls, with their own state checks and
    // diagnostics. A failure stops the sequence, and what was set before it stays set.
    int16_t sRc = ulnSetStmtAttr(aStmt, SQL_ATTR_CONCURRENCY, (void *)(uintptr_t)aConcurrency);
    if (!ulnSucceeded(sRc)) {
        return sRc;
    }
    // A positive size sets only the keyset size and leaves the cursor type as it is. For the named
    // types the cursor type follows the concurrency, so its cascade is the one that runs last.
    if (aKeysetSize <= 0) {
        uint32_t sType = aKeysetSize == SQL_SCROLL_STATIC    ? SQL_CURSOR_STATIC
                         : aKeysetSize == SQL_SCROLL_DYNAMIC ? SQL_CURSOR_DYNAMIC
                         : aKeysetSize == SQL_SCROLL_KEYSET_DRIVEN ? SQL_CURSOR_KEYSET_DRIVEN
                                                                   : SQL_CURSOR_FORWARD_ONLY;
        sRc = ulnSetStmtAttr(aStmt, SQL_ATTR_CURSOR_TYPE, (void *)(uintptr_t)sType);
    } else {
        sRc = ulnSetStmtAttr(aStmt, SQL_ATTR_KEYSET_SIZE, (void *)(uintptr_t)(uint32_t)aKeysetSize);
    }
    if (!ulnSucceeded(sRc)) {
        return sRc;
    }
    // Goes to the rowset size that SQLExtendedFetch uses, not to the row array size kept in the
    // ARD.
    return ulnSetStmtAttr(aStmt, SQL_ROWSET_SIZE, (void *)(uintptr_t)aRowsetSize);
}

/* ---- state functions ---- */

// SQLSetStmtAttr on a prepared statement or an open cursor: the cursor attributes are
// refused with the state's error.
int32_t ulnSFID_50(ulnFnContext *aFnContext)
{
    // Does its work on entry only, and lets attributes outside the cursor group pass in these
    // states.
    if (!ulnStateAtEntry(aFnContext) || ulnStmtAttrIsCursorAttr(attributeOf(aFnContext)) != VQP_TRUE) {
        return 0;
    }
    // The state machine supplies the error for the current state. Only the two codes expected here
    // are passed on; another one is reported as an internal error under this function's name.
    uint32_t sCode = aFnContext->mUlErrorCode;
    if (sCode == ULN_EI_HY011_NOT_NOW || sCode == ULN_EI_24000_CURSOR) {
        return ulnStateRefuse(aFnContext, sCode);
    }
    ulnError(aFnContext, ULN_EI_HY013_MEMORY, "SFID_50");
    return -1;
}

// SQLSetStmtAttr while the statement executes or waits for data: refused.
int32_t ulnSFID_51(ulnFnContext *aFnContext)
{
    if (!ulnStateAtEntry(aFnContext)) {
        return 0;
    }
    // A cursor attribute on a prepared statement gets the more specific HY011; everything else is
    // a sequence error. Unlike ulnSFID_50, no attribute gets through.
    if (ulnStmtAttrIsCursorAttr(attributeOf(aFnContext)) == VQP_TRUE && stmtOf(aFnContext)->mIsPrepared != 0) {
        return ulnStateRefuse(aFnContext, ULN_EI_HY011_NOT_NOW);
    }
    return ulnStateRefuse(aFnContext, ULN_EI_HY010_SEQUENCE);
}

// SQLGetStmtAttr before a cursor exists: there is no row number.
int32_t ulnSFID_36(ulnFnContext *aFnContext)
{
    // Only the row number depends on a cursor, so the other attributes can be read in this state.
    if (ulnStateAtEntry(aFnContext) && attributeOf(aFnContext) == SQL_ATTR_ROW_NUMBER) {
        return ulnStateRefuse(aFnContext, ULN_EI_24000_CURSOR);
    }
    return 0;
}

// SQLGetStmtAttr in S6: nothing to check.
int32_t ulnSFID_37(ulnFnContext *aFnContext) { return ulnSF_NotImplemented(aFnContext); }
// SQLGetStmtAttr in S7: nothing to check.
int32_t ulnSFID_38(ulnFnContext *aFnContext) { return ulnSF_NotImplemented(aFnContext); }
