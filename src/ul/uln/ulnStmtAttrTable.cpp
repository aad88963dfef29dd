// The statement attribute table: one row per attribute with its kind and the functions
// that set and read it. The one-line row functions live here beside their rows; the ones
// with side effects are in ulnStmtAttr.cpp. The lookup is derived from the rows.

#include "ul/uln/ulnDesc.h"
#include "ul/uln/ulnStmtAttr.h"

namespace {

// Integer attributes arrive in a pointer-wide value but count only in their low 32 bits, so the
// upper half is dropped before a setter looks at the number. On a 64-bit platform 0x100000001
// becomes 1, and range checks made on the result never see the discarded bits.
uint32_t low32(uintptr_t aValue) { return (uint32_t)aValue; }

// Turns the value back into the address the application passed. Nothing is dereferenced or checked
// here, and T only fixes the element width the statement record will assume: the setters below use
// uint16_t for status and operation arrays and uint32_t for bind offsets and row counters.
template <typename T>
T *pointerOf(uintptr_t aValue)
{
    return reinterpret_cast<T *>(aValue);
}

// A value of 0 or 1 is stored; anything else is HY024.
int32_t checkBool(ulnFnContext *aFnContext, uint32_t aValue)
{
    // The comparison is unsigned, so one test covers both ends: an application passing -1 arrives
    // here as 0xFFFFFFFF and fails just as 2 does.
    if (aValue > 1) {
        ulnError(aFnContext, ULN_EI_HY024_ATTR_VALUE);
        return -1;
    }
    return 0;
}

// The setter of every ULN_UNSUPPORTED row. It has to be a real function, because a null setter
// would be answered with HY092 instead of HYC00.
int32_t refuseUnsupported(ulnFnContext *aFnContext, ulnStmt *, uintptr_t)
{
    ulnError(aFnContext, ULN_EI_HYC00_NOT_IMPLEMENTED);
    return -1;
}

// The getter counterpart of refuseUnsupported. It leaves the output untouched, so a caller must
// look at the -1 before using the value.
int32_t refuseUnsupportedGet(ulnFnContext *aFnContext, ulnStmt *, uint64_t *)
{
    ulnError(aFnContext, ULN_EI_HYC00_NOT_IMPLEMENTED);
    return -1;
}

// A descriptor the statement reads through: HY013 when it has none.
int32_t descOrFail(ulnFnContext *aFnContext, ulnDesc *aDesc)
{
    // Getters built with ULN_GET run this test before they evaluate their expression, since that
    // expression reads a field that lives in the descriptor. The -1 makes them return with the
    // diagnostic already posted.
    if (aDesc == nullptr) {
        ulnError(aFnContext, ULN_EI_HY013_MEMORY, "GetStmtAttr");
        return -1;
    }
    return 0;
}

// Defines a getter for a value held in a descriptor. aDesc and aExpr are pasted as text into the
// body, so they may name aStmt, and aExpr is evaluated after the null test has passed. The
// descriptor named must be the one the expression reads through; testing a different one would
// leave the read unguarded.
#define ULN_GET(aName, aDesc, aExpr)                                                                \
    int32_t aName(ulnFnContext *aFnContext, ulnStmt *aStmt, uint64_t *aOut)                        \
    {                                                                                              \
        (void)aFnContext;                                                                          \
        if (descOrFail(aFnContext, aDesc) != 0) {                                                  \
            return -1;                                                                             \
        }                                                                                          \
        *aOut = (uint64_t)(aExpr);                                                                 \
        return 0;                                                                                  \
    }
// Defines a getter that has no failure path: its context parameter is unnamed, so the expression
// cannot post a diagnostic. Use ULN_GET instead when the value is reached through a descriptor
// that may be null.
#define ULN_GET_FIELD(aName, aExpr)                                                                \
    int32_t aName(ulnFnContext *, ulnStmt *aStmt, uint64_t *aOut)                                  \
    {                                                                                              \
        *aOut = (uint64_t)(aExpr);                                                                 \
        return 0;                                                                                  \
    }

/* ---- setters ---- */

int32_t setQueryTimeout(ulnFnContext *, ulnStmt *aStmt, uintptr_t aValue)
{
    // The callee's own result is passed on, so a failure there becomes the failure of the
    // attribute call. The setters that end in a plain return 0 call something whose result is not
    // consulted.
    return ulnStmtSetAttrQueryTimeout(aStmt, low32(aValue));
}
int32_t setRowBindType(ulnFnContext *, ulnStmt *aStmt, uintptr_t aValue)
{
    // The bind type is stored without a range check because in ODBC it is either
    // SQL_BIND_BY_COLUMN, which is 0, or the length in bytes of the application's row structure,
    // which this code cannot judge.
    ulnStmtSetAttrRowBindType(aStmt, low32(aValue));
    return 0;
}
int32_t setCursorType(ulnFnContext *aFnContext, ulnStmt *, uintptr_t aValue)
{
    // The statement parameter is unnamed because the cascade works on the statement held by the
    // context. The same goes for the concurrency, scrollable and sensitivity setters, where one
    // value may also change the other cursor attributes.
    return ulnSetStmtAttrDoCursorType(aFnContext, low32(aValue));
}
int32_t setConcurrency(ulnFnContext *aFnContext, ulnStmt *, uintptr_t aValue)
{
    return ulnSetStmtAttrDoConcurrency(aFnContext, low32(aValue));
}
int32_t setRowsetSize(ulnFnContext *aFnContext, ulnStmt *, uintptr_t aValue)
{
    // Goes to a different helper from setRowArraySize, as the two attributes are stored apart:
    // getRowsetSize reads the statement record, while getRowArraySize reads through the ARD.
    return ulnSetStmtAttrRowsetSize(aFnContext, low32(aValue));
}
int32_t setRetrieveData(ulnFnContext *aFnContext, ulnStmt *aStmt, uintptr_t aValue)
{
    uint32_t sValue = low32(aValue);
    // SQL_RD_OFF is 0 and SQL_RD_ON is 1, so 2 and above are refused here, before any warning is
    // posted or anything is stored.
    if (sValue > SQL_RD_ON) {
        ulnError(aFnContext, ULN_EI_HY024_ATTR_VALUE);
        return -1;
    }
    // The warning does not end the call. A request for SQL_RD_OFF falls through to the store
    // below, succeeds with 01S02 and leaves SQL_RD_ON in force; a request for SQL_RD_ON takes the
    // same store silently.
    if (sValue == SQL_RD_OFF) {
        // Data is always retrieved.
        ulnError(aFnContext, ULN_EI_01S02_OPTION_CHANGED, "SQL_ATTR_RETRIEVE_DATA changed to SQL_RD_ON");
    }
    return ulnStmtSetAttrRetrieveData(aStmt, SQL_RD_ON);
}
int32_t setUseBookmarks(ulnFnContext *aFnContext, ulnStmt *aStmt, uintptr_t aValue)
{
    uint32_t sValue = low32(aValue);
    // SQL_UB_VARIABLE is 2, the highest of the ODBC bookmark values, so 0, 1 and 2 pass and 3 is
    // HY024. The table row also demands a closed, unprepared statement before this setter is
    // reached.
    if (sValue > SQL_UB_VARIABLE) {
        ulnError(aFnContext, ULN_EI_HY024_ATTR_VALUE);
        return -1;
    }
    ulnStmtSetAttrUseBookMarks(aStmt, sValue);
    return 0;
}
int32_t setFetchBookmarkPtr(ulnFnContext *, ulnStmt *aStmt, uintptr_t aValue)
{
    // The address itself is the attribute. As with the other pointer attributes below, ODBC defers
    // its use to later calls, so the application must keep the memory valid until it sets another
    // address.
    ulnStmtSetAttrFetchBookmarkPtr(aStmt, pointerOf<void>(aValue));
    return 0;
}
int32_t setParamBindOffsetPtr(ulnFnContext *, ulnStmt *aStmt, uintptr_t aValue)
{
    ulnStmtSetAttrParamBindOffsetPtr(aStmt, pointerOf<uint32_t>(aValue));
    return 0;
}
int32_t setParamBindType(ulnFnContext *, ulnStmt *aStmt, uintptr_t aValue)
{
    // As with the row bind type, the number is a structure length or SQL_PARAM_BIND_BY_COLUMN, so
    // there is no upper limit to test here.
    ulnStmtSetAttrParamBindType(aStmt, low32(aValue));
    return 0;
}
int32_t setParamOperationPtr(ulnFnContext *, ulnStmt *aStmt, uintptr_t aValue)
{
    // The operation array is read through the APD, whereas the status array and the processed
    // counter set below are read back through the IPD. The matching getters test those same
    // descriptors.
    ulnStmtSetAttrParamOperationPtr(aStmt, pointerOf<uint16_t>(aValue));
    return 0;
}
int32_t setParamStatusPtr(ulnFnContext *, ulnStmt *aStmt, uintptr_t aValue)
{
    ulnStmtSetAttrParamStatusPtr(aStmt, pointerOf<uint16_t>(aValue));
    return 0;
}
int32_t setParamsProcessedPtr(ulnFnContext *, ulnStmt *aStmt, uintptr_t aValue)
{
    ulnStmtSetAttrParamsProcessedPtr(aStmt, pointerOf<uint32_t>(aValue));
    return 0;
}
int32_t setParamsetSize(ulnFnContext *aFnContext, ulnStmt *aStmt, uintptr_t aValue)
{
    uint32_t sValue = low32(aValue);
    // 65535 is the largest parameter set accepted; 65536 is refused with the array-size form of
    // HY024 and the size in force stays as it was.
    if (sValue > 65535) {
        ulnError(aFnContext, ULN_EI_HY024_ARRAY_SIZE);
        return -1;
    }
    ulnStmtSetAttrParamsetSize(aStmt, sValue);
    return 0;
}
int32_t setRowBindOffsetPtr(ulnFnContext *, ulnStmt *aStmt, uintptr_t aValue)
{
    ulnStmtSetAttrRowBindOffsetPtr(aStmt, pointerOf<uint32_t>(aValue));
    return 0;
}
int32_t setRowOperationPtr(ulnFnContext *, ulnStmt *aStmt, uintptr_t aValue)
{
    // On the row side the split is the same as for parameters: the operation array belongs to the
    // ARD, while the status array and the fetched-rows counter are read back through the IRD.
    ulnStmtSetAttrRowOperationPtr(aStmt, pointerOf<uint16_t>(aValue));
    return 0;
}
int32_t setRowStatusPtr(ulnFnContext *, ulnStmt *aStmt, uintptr_t aValue)
{
    ulnStmtSetAttrRowStatusPtr(aStmt, pointerOf<uint16_t>(aValue));
    return 0;
}
int32_t setRowsFetchedPtr(ulnFnContext *, ulnStmt *aStmt, uintptr_t aValue)
{
    ulnStmtSetAttrRowsFetchedPtr(aStmt, pointerOf<uint32_t>(aValue));
    return 0;
}
int32_t setRowArraySize(ulnFnContext *aFnContext, ulnStmt *, uintptr_t aValue)
{
    // The helper also remembers the size that was in force before the first change, a memory it
    // shares with SQL_ROWSET_SIZE, so the size must not be written to the descriptor directly from
    // here.
    return ulnSetStmtAttrRowArraySize(aFnContext, low32(aValue));
}
int32_t setScrollable(ulnFnContext *aFnContext, ulnStmt *, uintptr_t aValue)
{
    return ulnSetStmtAttrDoScrollable(aFnContext, low32(aValue));
}
int32_t setSensitivity(ulnFnContext *aFnContext, ulnStmt *, uintptr_t aValue)
{
    return ulnSetStmtAttrDoSensitivity(aFnContext, low32(aValue));
}
int32_t setAppRowDesc(ulnFnContext *aFnContext, ulnStmt *, uintptr_t aValue)
{
    // One helper serves both application descriptors, and the kind passed last tells it which one
    // is being replaced. The handle is handed over unchecked, null included, so judging it is left
    // to the helper.
    return ulnSetStmtAttrAppDesc(aFnContext, pointerOf<ulnDesc>(aValue), ULN_DESC_TYPE_ARD);
}
int32_t setAppParamDesc(ulnFnContext *aFnContext, ulnStmt *, uintptr_t aValue)
{
    return ulnSetStmtAttrAppDesc(aFnContext, pointerOf<ulnDesc>(aValue), ULN_DESC_TYPE_APD);
}
// Serves both implementation descriptor rows. The value is not even looked at, so passing the
// handle already in force is refused too; these attributes can be read but not set.
int32_t refuseImpDesc(ulnFnContext *aFnContext, ulnStmt *, uintptr_t)
{
    ulnError(aFnContext, ULN_EI_HY017_IMPLICIT_DESC);
    return -1;
}
int32_t setAtomicArray(ulnFnContext *aFnContext, ulnStmt *aStmt, uintptr_t aValue)
{
    // The check comes before the store, so a refused value leaves the earlier setting in place.
    // The other setters that call checkBool keep the same order.
    if (checkBool(aFnContext, low32(aValue)) != 0) {
        return -1;
    }
    aStmt->mAttrAtomicArray = low32(aValue);
    return 0;
}
int32_t setCursorHold(ulnFnContext *aFnContext, ulnStmt *aStmt, uintptr_t aValue)
{
    if (checkBool(aFnContext, low32(aValue)) != 0) {
        return -1;
    }
    ulnStmtSetAttrCursorHold(aStmt, low32(aValue));
    return 0;
}
// The row for this setter has no getter, so the attribute can be set but reading it is refused
// with HY092.
int32_t setDeferPrepares(ulnFnContext *, ulnStmt *aStmt, uintptr_t aValue)
{
    aStmt->mAttrDeferPrepares = (uint8_t)aValue;
    return 0;
}
int32_t setDescribeParam(ulnFnContext *aFnContext, ulnStmt *aStmt, uintptr_t aValue)
{
    if (checkBool(aFnContext, low32(aValue)) != 0) {
        return -1;
    }
    // The narrowing loses nothing: checkBool has already limited the low 32 bits to 0 or 1, and
    // the byte kept here is the lowest part of them.
    aStmt->mAttrDescribeParam = (uint8_t)aValue;
    return 0;
}
int32_t setPrefetchRows(ulnFnContext *aFnContext, ulnStmt *, uintptr_t aValue)
{
    // The three prefetch setters differ just in the attribute id they add. The helper needs it to
    // know which size to store and which two to zero, so setting 100 rows clears an earlier block
    // or memory size.
    return ulnSetStmtAttrPrefetchSize(aFnContext, ZEPHALON_PREFETCH_ROWS, low32(aValue));
}
int32_t setPrefetchBlocks(ulnFnContext *aFnContext, ulnStmt *, uintptr_t aValue)
{
    return ulnSetStmtAttrPrefetchSize(aFnContext, ZEPHALON_PREFETCH_BLOCKS, low32(aValue));
}
int32_t setPrefetchMemory(ulnFnContext *aFnContext, ulnStmt *, uintptr_t aValue)
{
    return ulnSetStmtAttrPrefetchSize(aFnContext, ZEPHALON_PREFETCH_MEMORY, low32(aValue));
}
int32_t setPrefetchAsync(ulnFnContext *aFnContext, ulnStmt *, uintptr_t aValue)
{
    // The value is limited to 0 or 1 here, so the helper, which has the context and can post
    // diagnostics of its own, never receives anything else from this path.
    if (checkBool(aFnContext, low32(aValue)) != 0) {
        return -1;
    }
    return ulnStmtSetAttrPrefetchAsync(aFnContext, low32(aValue));
}
int32_t setPrefetchAutoTuning(ulnFnContext *aFnContext, ulnStmt *, uintptr_t aValue)
{
    if (checkBool(aFnContext, low32(aValue)) != 0) {
        return -1;
    }
    return ulnStmtSetAttrPrefetchAutoTuning(aFnContext, low32(aValue));
}
int32_t setPrefetchAutoTuningInit(ulnFnContext *, ulnStmt *aStmt, uintptr_t aValue)
{
    // Stored directly in the statement record. The minimum and maximum below go through helpers
    // instead, which take the context and can therefore report on the value they are given.
    aStmt->mAttrPrefetchAutoTuningInit = low32(aValue);
    return 0;
}
int32_t setPrefetchAutoTuningMin(ulnFnContext *aFnContext, ulnStmt *, uintptr_t aValue)
{
    return ulnStmtSetAttrPrefetchAutoTuningMin(aFnContext, low32(aValue));
}
int32_t setPrefetchAutoTuningMax(ulnFnContext *aFnContext, ulnStmt *, uintptr_t aValue)
{
    return ulnStmtSetAttrPrefetchAutoTuningMax(aFnContext, low32(aValue));
}
int32_t setExecuteResultPtr(ulnFnContext *, ulnStmt *aStmt, uintptr_t aValue)
{
    // Keeps the address of a 32-bit integer owned by the application. The row has no getter, so
    // the address cannot be read back.
    aStmt->mAttrResultWordPtr = pointerOf<int32_t>(aValue);
    return 0;
}
int32_t setParamStatusNoRow(ulnFnContext *aFnContext, ulnStmt *aStmt, uintptr_t aValue)
{
    // Just two codes are accepted, SQL_PARAM_SUCCESS (0) and SQL_NO_DATA (100). Both fit in 16
    // bits, so the cast in the store below keeps them whole, while a value such as 1 is HY024.
    if (low32(aValue) != SQL_PARAM_SUCCESS && low32(aValue) != SQL_NO_DATA) {
        ulnError(aFnContext, ULN_EI_HY024_ATTR_VALUE);
        return -1;
    }
    aStmt->mNoRowParamStatus = (uint16_t)low32(aValue);
    return 0;
}
int32_t setParamStatusRowCount(ulnFnContext *aFnContext, ulnStmt *aStmt, uintptr_t aValue)
{
    if (checkBool(aFnContext, low32(aValue)) != 0) {
        return -1;
    }
    // Takes 0 or 1 after the check above. There is no getter in the row, so a read is refused with
    // HY092.
    aStmt->mAttrRowCountMode = low32(aValue);
    return 0;
}
// Calls always run synchronously: asking for that is accepted, asking for more is not.
int32_t setAsyncEnable(ulnFnContext *aFnContext, ulnStmt *, uintptr_t aValue)
{
    // Nothing is stored in either case. That is consistent with getAsyncEnable, which returns the
    // constant SQL_ASYNC_ENABLE_OFF and consults no field.
    if (low32(aValue) != SQL_ASYNC_ENABLE_OFF) {
        ulnError(aFnContext, ULN_EI_HYC00_NOT_IMPLEMENTED);
        return -1;
    }
    return 0;
}
int32_t setInputNTS(ulnFnContext *, ulnStmt *aStmt, uintptr_t aValue)
{
    // Unlike the setters that use checkBool, this one refuses nothing: any nonzero value is folded
    // to 1, so 5 is stored as 1 and is read back as 1.
    aStmt->mAttrInputNTS = low32(aValue) != 0 ? 1 : 0;
    return 0;
}

/* ---- getters ---- */

ULN_GET_FIELD(getQueryTimeout, aStmt->mAttrQueryTimeout)
ULN_GET(getRowBindType, aStmt->mAttrArd, ulnStmtGetAttrRowBindType(aStmt))
ULN_GET_FIELD(getCursorType, ulnStmtGetAttrCursorType(aStmt))
ULN_GET_FIELD(getConcurrency, ulnStmtGetAttrConcurrency(aStmt))
ULN_GET_FIELD(getRowsetSize, aStmt->mAttrRowsetSize)
ULN_GET_FIELD(getRetrieveData, aStmt->mAttrRetrieveData)
ULN_GET_FIELD(getUseBookmarks, ulnStmtGetAttrUseBookMarks(aStmt))
int32_t getRowNumber(ulnFnContext *aFnContext, ulnStmt *aStmt, uint64_t *aOut)
{
    // A row number has meaning only while a cursor is open, hence 24000 otherwise. With one open
    // the answer is 0, which ODBC defines as a row number that cannot be determined.
    if (ulnStmtIsCursorOpen(aStmt) != VQP_TRUE) {
        ulnError(aFnContext, ULN_EI_24000_CURSOR);
        return -1;
    }
    *aOut = 0;
    return 0;
}
// Pointers are cast to uintptr_t before they are widened to 64 bits. The intermediate type is
// unsigned, so where addresses are 32 bits wide the upper half is filled with zeros and not with a
// copy of the top bit.
ULN_GET_FIELD(getFetchBookmarkPtr, (uintptr_t)ulnStmtGetAttrFetchBookmarkPtr(aStmt))
ULN_GET(getParamBindOffsetPtr, aStmt->mAttrApd, (uintptr_t)ulnStmtGetAttrParamBindOffsetPtr(aStmt))
ULN_GET(getParamBindType, aStmt->mAttrApd, ulnStmtGetAttrParamBindType(aStmt))
ULN_GET(getParamOperationPtr, aStmt->mAttrApd, (uintptr_t)ulnStmtGetAttrParamOperationPtr(aStmt))
ULN_GET(getParamStatusPtr, aStmt->mAttrIpd, (uintptr_t)ulnStmtGetAttrParamStatusPtr(aStmt))
ULN_GET(getParamsProcessedPtr, aStmt->mAttrIpd, (uintptr_t)ulnStmtGetAttrParamsProcessedPtr(aStmt))
ULN_GET(getParamsetSize, aStmt->mAttrApd, ulnStmtGetAttrParamsetSize(aStmt))
ULN_GET(getRowBindOffsetPtr, aStmt->mAttrArd, (uintptr_t)ulnStmtGetAttrRowBindOffsetPtr(aStmt))
ULN_GET(getRowOperationPtr, aStmt->mAttrArd, (uintptr_t)ulnStmtGetAttrRowOperationPtr(aStmt))
ULN_GET(getRowStatusPtr, aStmt->mAttrIrd, (uintptr_t)ulnStmtGetAttrRowStatusPtr(aStmt))
ULN_GET(getRowsFetchedPtr, aStmt->mAttrIrd, (uintptr_t)ulnStmtGetAttrRowsFetchedPtr(aStmt))
ULN_GET(getRowArraySize, aStmt->mAttrArd, ulnStmtGetAttrRowArraySize(aStmt))
ULN_GET_FIELD(getScrollable, ulnStmtGetAttrCursorScrollable(aStmt))
ULN_GET_FIELD(getSensitivity, ulnStmtGetAttrCursorSensitivity(aStmt))
ULN_GET(getAppRowDesc, aStmt->mAttrArd, (uintptr_t)ulnStmtGetArd(aStmt))
ULN_GET(getAppParamDesc, aStmt->mAttrApd, (uintptr_t)ulnStmtGetApd(aStmt))
ULN_GET(getImpRowDesc, aStmt->mAttrIrd, (uintptr_t)ulnStmtGetIrd(aStmt))
int32_t getImpParamDesc(ulnFnContext *aFnContext, ulnStmt *aStmt, uint64_t *aOut)
{
    // Written out instead of using ULN_GET because this read also changes state: it links the
    // descriptor to the statement before the handle leaves. The null test must stay ahead of that
    // link, which dereferences the descriptor.
    ulnDesc *sIpd = ulnStmtGetIpd(aStmt);
    if (descOrFail(aFnContext, sIpd) != 0) {
        return -1;
    }
    sIpd->mStmt = aStmt;  // the descriptor's calls find their statement through it
    *aOut = (uintptr_t)sIpd;
    return 0;
}
// The row for this count is kInt64, so the application receives all 8 bytes and must supply a
// variable of that size. It has no setter, which makes the attribute read-only.
ULN_GET_FIELD(getTotalAffectedRowCount, aStmt->mTotalAffectedRowCount)
ULN_GET_FIELD(getAtomicArray, aStmt->mAttrAtomicArray)
ULN_GET_FIELD(getCursorHold, ulnStmtGetAttrCursorHold(aStmt))
ULN_GET_FIELD(getDescribeParam, aStmt->mAttrDescribeParam)
ULN_GET_FIELD(getPrefetchRows, aStmt->mAttrPrefetchRows)
ULN_GET_FIELD(getPrefetchBlocks, aStmt->mAttrPrefetchBlocks)
ULN_GET_FIELD(getPrefetchMemory, aStmt->mAttrPrefetchMemory)
ULN_GET_FIELD(getPrefetchAsync, aStmt->mAttrPrefetchAsync)
ULN_GET_FIELD(getPrefetchAutoTuning, aStmt->mAttrPrefetchAutoTuning)
ULN_GET_FIELD(getPrefetchAutoTuningInit, aStmt->mAttrPrefetchAutoTuningInit)
ULN_GET_FIELD(getPrefetchAutoTuningMin, aStmt->mAttrPrefetchAutoTuningMin)
ULN_GET_FIELD(getPrefetchAutoTuningMax, aStmt->mAttrPrefetchAutoTuningMax)
ULN_GET_FIELD(getInputNTS, aStmt->mAttrInputNTS != 0 ? 1 : 0)
ULN_GET_FIELD(getParamStatusNoRow, aStmt->mNoRowParamStatus)
int32_t getAsyncEnable(ulnFnContext *, ulnStmt *, uint64_t *aOut)
{
    *aOut = SQL_ASYNC_ENABLE_OFF;
    return 0;
}

#undef ULN_GET
#undef ULN_GET_FIELD

// Short names that keep the rows readable. The kind decides how many bytes SQLGetStmtAttr writes,
// so it must match the variable the application passes: marking a 4-byte integer attribute as
// kInt64 would write 8 bytes over it.
constexpr ulnStmtAttrKind kInt = ULN_STMT_ATTR_INTEGER;
constexpr ulnStmtAttrKind kPtr = ULN_STMT_ATTR_POINTER;
constexpr ulnStmtAttrKind kHandle = ULN_STMT_ATTR_HANDLE;
constexpr ulnStmtAttrKind kInt64 = ULN_STMT_ATTR_INT64;
// Appears in the rows through ULN_UNSUPPORTED alone, which pairs it with the two refusing
// functions.
constexpr ulnStmtAttrKind kNone = ULN_STMT_ATTR_UNSUPPORTED;

// The closed-and-unprepared flag stays false so that an unsupported attribute gets HYC00 whatever
// state the statement is in, and is not answered with 24000 or HY011 first.
#define ULN_UNSUPPORTED(aId, aName)                                                                      \
    {.mId = aId, .mName = aName, .mKind = kNone, .mNeedsClosedUnprepared = VQP_FALSE,                  \
     .mSet = refuseUnsupported, .mGet = refuseUnsupportedGet}
// Either function may be given as nullptr to make the attribute write-only or read-only. The
// designated initializers must follow the order of the members in ulnStmtAttr, as C++ requires.
#define ULN_ATTR(aId, aName, aKind, aSet, aGet)                                                         \
    {.mId = aId, .mName = aName, .mKind = aKind, .mNeedsClosedUnprepared = VQP_FALSE, .mSet = aSet,    \
     .mGet = aGet}
// For integer attributes that may change only while no cursor is open and the statement is
// unprepared. The cursor type, concurrency and bookmark rows use it; the state test precedes the
// value test, so a bad value on an open cursor is reported as 24000.
#define ULN_CURSOR_ATTR(aId, aName, aSet, aGet)                                                         \
    {.mId = aId, .mName = aName, .mKind = kInt, .mNeedsClosedUnprepared = VQP_TRUE, .mSet = aSet,      \
     .mGet = aGet}

}  // namespace

// The rows are not sorted by id: SQL_ATTR_ROW_ARRAY_SIZE is 27 in ODBC and the next two ids are -1
// and -2, so a lookup must not assume an order. There is no terminating row either; loops are
// bounded by gUlnStmtAttrCount. A new attribute needs one row here with an id not yet present. The
// extern declaration in the header gives this const array external linkage.
const ulnStmtAttr gUlnStmtAttrTable[] = {
    ULN_ATTR(SQL_ATTR_QUERY_TIMEOUT, "SQL_ATTR_QUERY_TIMEOUT", kInt, setQueryTimeout, getQueryTimeout),
    ULN_UNSUPPORTED(SQL_ATTR_MAX_ROWS, "SQL_ATTR_MAX_ROWS"),
    ULN_UNSUPPORTED(SQL_ATTR_NOSCAN, "SQL_ATTR_NOSCAN"),
    ULN_UNSUPPORTED(SQL_ATTR_MAX_LENGTH, "SQL_ATTR_MAX_LENGTH"),
    ULN_ATTR(SQL_ATTR_ASYNC_ENABLE, "SQL_ATTR_ASYNC_ENABLE", kInt, setAsyncEnable, getAsyncEnable),
    ULN_ATTR(SQL_ATTR_ROW_BIND_TYPE, "SQL_ATTR_ROW_BIND_TYPE", kInt, setRowBindType, getRowBindType),
    ULN_CURSOR_ATTR(SQL_ATTR_CURSOR_TYPE, "SQL_ATTR_CURSOR_TYPE", setCursorType, getCursorType),
    ULN_CURSOR_ATTR(SQL_ATTR_CONCURRENCY, "SQL_ATTR_CONCURRENCY", setConcurrency, getConcurrency),
    ULN_UNSUPPORTED(SQL_ATTR_KEYSET_SIZE, "SQL_ATTR_KEYSET_SIZE"),
    ULN_ATTR(SQL_ROWSET_SIZE, "SQL_ROWSET_SIZE", kInt, setRowsetSize, getRowsetSize),
    ULN_UNSUPPORTED(SQL_ATTR_SIMULATE_CURSOR, "SQL_ATTR_SIMULATE_CURSOR"),
    ULN_ATTR(SQL_ATTR_RETRIEVE_DATA, "SQL_ATTR_RETRIEVE_DATA", kInt, setRetrieveData, getRetrieveData),
    ULN_CURSOR_ATTR(SQL_ATTR_USE_BOOKMARKS, "SQL_ATTR_USE_BOOKMARKS", setUseBookmarks, getUseBookmarks),
    ULN_ATTR(SQL_ATTR_ROW_NUMBER, "SQL_ATTR_ROW_NUMBER", kInt, nullptr, getRowNumber),
    ULN_UNSUPPORTED(SQL_ATTR_ENABLE_AUTO_IPD, "SQL_ATTR_ENABLE_AUTO_IPD"),
    ULN_ATTR(SQL_ATTR_FETCH_BOOKMARK_PTR, "SQL_ATTR_FETCH_BOOKMARK_PTR", kPtr, setFetchBookmarkPtr,
             getFetchBookmarkPtr),
    ULN_ATTR(SQL_ATTR_PARAM_BIND_OFFSET_PTR, "SQL_ATTR_PARAM_BIND_OFFSET_PTR", kPtr, setParamBindOffsetPtr,
             getParamBindOffsetPtr),
    ULN_ATTR(SQL_ATTR_PARAM_BIND_TYPE, "SQL_ATTR_PARAM_BIND_TYPE", kInt, setParamBindType, getParamBindType),
    ULN_ATTR(SQL_ATTR_PARAM_OPERATION_PTR, "SQL_ATTR_PARAM_OPERATION_PTR", kPtr, setParamOperationPtr,
             getParamOperationPtr),
    ULN_ATTR(SQL_ATTR_PARAM_STATUS_PTR, "SQL_ATTR_PARAM_STATUS_PTR", kPtr, setParamStatusPtr, getParamStatusPtr),
    ULN_ATTR(SQL_ATTR_PARAMS_PROCESSED_PTR, "SQL_ATTR_PARAMS_PROCESSED_PTR", kPtr, setParamsProcessedPtr,
             getParamsProcessedPtr),
    ULN_ATTR(SQL_ATTR_PARAMSET_SIZE, "SQL_ATTR_PARAMSET_SIZE", kInt, setParamsetSize, getParamsetSize),
    ULN_ATTR(SQL_ATTR_ROW_BIND_OFFSET_PTR, "SQL_ATTR_ROW_BIND_OFFSET_PTR", kPtr, setRowBindOffsetPtr,
             getRowBindOffsetPtr),
    ULN_ATTR(SQL_ATTR_ROW_OPERATION_PTR, "SQL_ATTR_ROW_OPERATION_PTR", kPtr, setRowOperationPtr,
             getRowOperationPtr),
    ULN_ATTR(SQL_ATTR_ROW_STATUS_PTR, "SQL_ATTR_ROW_STATUS_PTR", kPtr, setRowStatusPtr, getRowStatusPtr),
    ULN_ATTR(SQL_ATTR_ROWS_FETCHED_PTR, "SQL_ATTR_ROWS_FETCHED_PTR", kPtr, setRowsFetchedPtr, getRowsFetchedPtr),
    ULN_ATTR(SQL_ATTR_ROW_ARRAY_SIZE, "SQL_ATTR_ROW_ARRAY_SIZE", kInt, setRowArraySize, getRowArraySize),
    ULN_ATTR(SQL_ATTR_CURSOR_SCROLLABLE, "SQL_ATTR_CURSOR_SCROLLABLE", kInt, setScrollable, getScrollable),
    ULN_ATTR(SQL_ATTR_CURSOR_SENSITIVITY, "SQL_ATTR_CURSOR_SENSITIVITY", kInt, setSensitivity, getSensitivity),
    ULN_ATTR(SQL_ATTR_APP_ROW_DESC, "SQL_ATTR_APP_ROW_DESC", kHandle, setAppRowDesc, getAppRowDesc),
    ULN_ATTR(SQL_ATTR_APP_PARAM_DESC, "SQL_ATTR_APP_PARAM_DESC", kHandle, setAppParamDesc, getAppParamDesc),
    ULN_ATTR(SQL_ATTR_IMP_ROW_DESC, "SQL_ATTR_IMP_ROW_DESC", kHandle, refuseImpDesc, getImpRowDesc),
    ULN_ATTR(SQL_ATTR_IMP_PARAM_DESC, "SQL_ATTR_IMP_PARAM_DESC", kHandle, refuseImpDesc, getImpParamDesc),
    ULN_UNSUPPORTED(SQL_ATTR_METADATA_ID, "SQL_ATTR_METADATA_ID"),
    ULN_ATTR(SQL_ATTR_TOTAL_AFFECTED_ROWCOUNT, "SQL_ATTR_TOTAL_AFFECTED_ROWCOUNT", kInt64, nullptr,
             getTotalAffectedRowCount),
    ULN_ATTR(SQL_ATTR_ATOMIC_ARRAY, "SQL_ATTR_ATOMIC_ARRAY", kInt, setAtomicArray, getAtomicArray),
    ULN_ATTR(SQL_ATTR_CURSOR_HOLD, "SQL_ATTR_CURSOR_HOLD", kInt, setCursorHold, getCursorHold),
    ULN_ATTR(DEFER_PREPARES, "DEFER_PREPARES", kInt, setDeferPrepares, nullptr),
    ULN_ATTR(SQL_ATTR_PREPARE_WITH_DESCRIBEPARAM, "SQL_ATTR_PREPARE_WITH_DESCRIBEPARAM", kInt, setDescribeParam,
             getDescribeParam),
    ULN_ATTR(ZEPHALON_PREFETCH_ROWS, "ZEPHALON_PREFETCH_ROWS", kInt, setPrefetchRows, getPrefetchRows),
    ULN_ATTR(ZEPHALON_PREFETCH_BLOCKS, "ZEPHALON_PREFETCH_BLOCKS", kInt, setPrefetchBlocks, getPrefetchBlocks),
    ULN_ATTR(ZEPHALON_PREFETCH_MEMORY, "ZEPHALON_PREFETCH_MEMORY", kInt, setPrefetchMemory, getPrefetchMemory),
    ULN_ATTR(ZEPHALON_PREFETCH_ASYNC, "ZEPHALON_PREFETCH_ASYNC", kInt, setPrefetchAsync, getPrefetchAsync),
    ULN_ATTR(ZEPHALON_PREFETCH_AUTO_TUNING, "ZEPHALON_PREFETCH_AUTO_TUNING", kInt, setPrefetchAutoTuning,
             getPrefetchAutoTuning),
    ULN_ATTR(ZEPHALON_PREFETCH_AUTO_TUNING_INIT, "ZEPHALON_PREFETCH_AUTO_TUNING_INIT", kInt,
             setPrefetchAutoTuningInit, getPrefetchAutoTuningInit),
    ULN_ATTR(ZEPHALON_PREFETCH_AUTO_TUNING_MIN, "ZEPHALON_PREFETCH_AUTO_TUNING_MIN", kInt,
             setPrefetchAutoTuningMin, getPrefetchAutoTuningMin),
    ULN_ATTR(ZEPHALON_PREFETCH_AUTO_TUNING_MAX, "ZEPHALON_PREFETCH_AUTO_TUNING_MAX", kInt,
             setPrefetchAutoTuningMax, getPrefetchAutoTuningMax),
    ULN_ATTR(SQL_ATTR_EXECUTE_RESULT_PTR, "SQL_ATTR_EXECUTE_RESULT_PTR", kPtr, setExecuteResultPtr, nullptr),
    ULN_ATTR(SQL_ATTR_PARAM_STATUS_ROWCOUNT, "SQL_ATTR_PARAM_STATUS_ROWCOUNT", kInt, setParamStatusRowCount,
             nullptr),
    ULN_ATTR(SQL_ATTR_PARAM_STATUS_NO_ROW, "SQL_ATTR_PARAM_STATUS_NO_ROW", kInt, setParamStatusNoRow,
             getParamStatusNoRow),
    ULN_ATTR(SQL_ATTR_INPUT_NTS, "SQL_ATTR_INPUT_NTS", kInt, setInputNTS, getInputNTS),
};

// Computed from the array, so an added row is counted by itself. It has to be done here because
// the header declares the array without a size, and sizeof cannot be applied to that declaration
// elsewhere.
const uint32_t gUlnStmtAttrCount = sizeof(gUlnStmtAttrTable) / sizeof(gUlnStmtAttrTable[0]);
