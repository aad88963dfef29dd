// Direct statements: DML, SELECT INTO, procedure calls and other fixed texts, through the
// connection's statement cache (prepared once, executed many times) or executed directly;
// EXECUTE IMMEDIATE, FREE LOB; and the execution steps that prepared statements and
// cursors share (execute with array status and per-row errors, the single-row fetch of a
// SELECT INTO, preparation and closing).
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "ul/ulp/ulp.h"

namespace {

SQLRETURN setAttr(void *aHstmt, SQLINTEGER aAttr, const void *aValue)
{
    return SQLSetStmtAttr(aHstmt, aAttr, const_cast<void *>(aValue), 0);
}

// Whether the record carries a statement to run. No text, or one of blanks only, is no
// statement: the driver would send it, and a server may well answer it with success.
// False after a report.
bool hasStatementText(ulpSqlStatement *aStmt)
{
    const char *sText = aStmt->mStmt;
    size_t      sAt = 0;
    while (sText != nullptr && (sText[sAt] == ' ' || sText[sAt] == '\t' || sText[sAt] == '\n' || sText[sAt] == '\r')) {
        sAt++;
    }
    if (sText == nullptr || sText[sAt] == '\0') {
        ulpReportOwnError(aStmt, true, ULP_ERR_EMPTY_QUERY);
        return false;
    }
    return true;
}

// ---- Array execution ----

// The parameter statuses of one array execution: the record's array or a temporary one,
// installed as the statement's status pointer for the execution and removed on every way
// out, so the driver never keeps a pointer to an array that is gone.
class ArrayExecution {
public:
    ArrayExecution(ulpSqlStatement *aStmt, void *aHstmt, bool aOn, uint32_t aSize)
        : mStmt(aStmt), mHstmt(aHstmt), mOn(aOn && aSize > 0), mSize(aSize)
    {
    }
    ArrayExecution(const ArrayExecution &) = delete;
    ArrayExecution &operator=(const ArrayExecution &) = delete;
    ~ArrayExecution()
    {
        if (mInstalled) {
            (void)setAttr(mHstmt, SQL_ATTR_PARAM_STATUS_PTR, nullptr);
            (void)setAttr(mHstmt, SQL_ATTR_PARAM_STATUS_NO_ROW, reinterpret_cast<void *>((uintptr_t)SQL_PARAM_SUCCESS));
        }
    }

    // Step before the execution; 0 or -1 after a report.
    int32_t begin(ulpConnNode *aConn)
    {
        if (!mOn) {
            return 0;
        }
        mStatus = mStmt->mStatusptr;
        if (mStatus == nullptr) {
            mTemporary.reset(new (std::nothrow) uint16_t[mSize]);
            if (mTemporary == nullptr) {
                ULP_FATAL(ULP_ERR_MEMORY_ALLOC);
            }
            mStatus = mTemporary.get();
        }
        if (mStmt->mErrCodeptr != nullptr) {
            memset(mStmt->mErrCodeptr, 0, sizeof(int32_t) * mSize);
        }
        SQLRETURN sRc = setAttr(mHstmt, SQL_ATTR_PARAM_STATUS_PTR, mStatus);
        if (!SQL_SUCCEEDED(sRc)) {
            return ulpReportCLIFailure(mStmt, aConn, mHstmt, sRc);
        }
        mInstalled = true;
        // A row that changed nothing is no successful row here: its status says so.
        sRc = setAttr(mHstmt, SQL_ATTR_PARAM_STATUS_NO_ROW, reinterpret_cast<void *>((uintptr_t)SQL_NO_DATA));
        if (!SQL_SUCCEEDED(sRc)) {
            return ulpReportCLIFailure(mStmt, aConn, mHstmt, sRc);
        }
        return 0;
    }

    // Steps after the execution: the row errors of an execution that failed or warned,
    // the report (with the rows processed when aRowsProcessed), the successful rows. 0,
    // or -1 when the execution or the reading of its row errors failed.
    int32_t finish(ulpConnNode *aConn, SQLRETURN aRc, bool aRowsProcessed)
    {
        if (mStmt->mErrCodeptr != nullptr && (aRc == SQL_ERROR || aRc == SQL_SUCCESS_WITH_INFO) &&
            ulpGetOnerrErrCodeCore(aConn, mStmt, mHstmt, mStmt->mErrCodeptr, mOn ? mSize : 0) != 0) {
            return -1;
        }
        (void)ulpReportCLI(mStmt, aConn, mHstmt, aRc,
                           aRowsProcessed ? ULP_ERR_HANDLE_ROWS_PROCESSED : ULP_ERR_HANDLE_CONNECT_OR_FETCH);
        succeededRows();
        return ulpCLIFailed(aRc) ? -1 : 0;
    }

private:
    // The rows stored, by their statuses, atomic array or not: the driver marks no row of
    // an atomic array that failed as done, and every row of one that held.
    void succeededRows()
    {
        int32_t sRows = 0;
        if (mOn) {
            for (uint32_t i = 0; i < mSize; i++) {
                if (mStatus[i] == SQL_PARAM_DIAG_UNAVAILABLE) {
                    sRows = 0;  // the driver could not tell each row's outcome
                    break;
                }
                sRows += mStatus[i] == SQL_PARAM_SUCCESS || mStatus[i] == SQL_PARAM_SUCCESS_WITH_INFO ? 1 : 0;
            }
        }
        mStmt->mSqlca->sqlerrd3 = sRows;
    }

    ulpSqlStatement            *mStmt;
    void                       *mHstmt;
    bool                        mOn;
    uint32_t                    mSize;
    bool                        mInstalled = false;
    uint16_t                   *mStatus = nullptr;
    std::unique_ptr<uint16_t[]> mTemporary;
};

// Every kept input whose indicator holds no valid length or mark refuses the execution.
int32_t checkIndicators(const ulpStmtNode *aNode, ulpSqlStatement *aStmt)
{
    for (uint16_t i = 0; i < aNode->mNumInHostVar; i++) {
        const int32_t *sIndicator = aNode->mInHostVarPtr[i].mHostInd;
        if (sIndicator != nullptr && *sIndicator < SQL_NTS) {
            ulpReportError(aStmt, ULP_OUTCOME_ERROR, false, ULP_ERR_INVALID_INDICATOR, *sIndicator);
            return -1;
        }
    }
    return 0;
}

// Numeric structures carry their own precision and scale: the parameter descriptor gets
// them, and the data pointer again after the type reset it.
int32_t describeNumericParams(ulpConnNode *aConn, ulpSqlStatement *aStmt, void *aHstmt)
{
    void    *sApd = nullptr;
    uint16_t sParam = 0;
    for (uint16_t i = 0; i < aStmt->mNumofhostvar; i++) {
        const ulpHostVar &sVar = aStmt->mHostvar[i];
        if (sVar.mInOut == ULP_HV_OUT) {
            continue;
        }
        sParam++;
        if (sVar.mType != H_NUMERIC_STRUCT) {
            continue;
        }
        SQLRETURN sRc = SQL_SUCCESS;
        if (sApd == nullptr) {
            sRc = SQLGetStmtAttr(aHstmt, SQL_ATTR_APP_PARAM_DESC, &sApd, 0, nullptr);
        }
        const ulpNumericStruct *sValue = static_cast<const ulpNumericStruct *>(sVar.mHostVar);
        const std::pair<SQLSMALLINT, intptr_t> sFields[] = {
            {SQL_DESC_TYPE, SQL_NUMERIC},
            {SQL_DESC_PRECISION, sValue->precision},
            {SQL_DESC_SCALE, sValue->scale},
            {SQL_DESC_DATA_PTR, reinterpret_cast<intptr_t>(sVar.mHostVar)},
        };
        for (size_t f = 0; f < sizeof(sFields) / sizeof(sFields[0]) && SQL_SUCCEEDED(sRc); f++) {
            sRc = SQLSetDescField(sApd, (SQLSMALLINT)sParam, sFields[f].first,
                                  reinterpret_cast<SQLPOINTER>(sFields[f].second), 0);
        }
        if (!SQL_SUCCEEDED(sRc)) {
            return ulpReportCLIFailure(aStmt, aConn, aHstmt, sRc);
        }
    }
    return 0;
}

// Calls aStep on each procedure-array buffer of the node (in binding order) whose host
// variable is in a direction aWanted accepts; stops at the first failure.
template <typename Wanted, typename Step>
int32_t forEachPSMArray(ulpStmtNode *aNode, Wanted aWanted, Step aStep)
{
    if (aNode == nullptr || aNode->mPSMArrInfo == nullptr) {
        return 0;
    }
    ulpPSMArrInfo *sEntry = aNode->mPSMArrInfo->mNext;
    do {
        if (aWanted(sEntry->mHostVar.mInOut) && aStep(sEntry) != 0) {
            return -1;
        }
        sEntry = sEntry->mNext;
    } while (sEntry != aNode->mPSMArrInfo->mNext);
    return 0;
}

// After a procedure call: every output array read back, then checked for a NULL element.
int32_t readPSMArrays(ulpStmtNode *aNode, ulpSqlStatement *aStmt)
{
    auto sOutput = [](int16_t aInOut) { return aInOut >= ULP_HV_OUT && aInOut <= ULP_HV_OUTPARAM; };
    if (forEachPSMArray(aNode, sOutput,
                        [&](ulpPSMArrInfo *aEntry) { return ulpPSMArrayRead(aStmt, &aEntry->mHostVar, aEntry->mBuffer); }) !=
        0) {
        return -1;
    }
    return forEachPSMArray(aNode, sOutput, [&](ulpPSMArrInfo *aEntry) {
        return ulpPSMArrayHasNullCheck(aStmt, aEntry->mBuffer, aEntry);
    });
}

// ---- The single row of a SELECT INTO ----

// The bytes of the INTO targets, kept while a second fetch looks for another row: that
// row must not replace the first one the program reads.
class TargetSnapshot {
public:
    explicit TargetSnapshot(ulpSqlStatement *aStmt) : mStmt(aStmt)
    {
        mBytes.clear();
        forEachArea([this](void *aAddress, size_t aSize) {
            const uint8_t *sBytes = static_cast<const uint8_t *>(aAddress);
            mBytes.insert(mBytes.end(), sBytes, sBytes + aSize);
        });
    }
    void restore()
    {
        size_t sAt = 0;
        forEachArea([&](void *aAddress, size_t aSize) {
            memcpy(aAddress, mBytes.data() + sAt, aSize);
            sAt += aSize;
        });
    }

private:
    // Each target's value and indicator area over the fetched row array. A LOB target
    // reached by pointer has no size the runtime knows and is not kept.
    template <typename Visit>
    void forEachArea(Visit aVisit) const
    {
        const uint32_t sRows = mStmt->mIsarr == 1 && mStmt->mArrsize > 0 ? mStmt->mArrsize : 1;
        for (uint16_t i = 0; i < mStmt->mNumofhostvar; i++) {
            const ulpHostVar &sVar = mStmt->mHostvar[i];
            if (sVar.mInOut != ULP_HV_OUT) {
                continue;
            }
            const bool sLobPointer =
                sVar.mIsDynAlloc != 0 && (sVar.mType == H_BINARY || sVar.mType == H_BLOB || sVar.mType == H_CLOB);
            const size_t sElement = ulpColumnElementBytes(&sVar, mStmt);
            const size_t sStride = mStmt->mIsstruct == 1 ? (size_t)mStmt->mStructsize : sElement;
            if (sVar.mHostVar != nullptr && !sLobPointer && sElement > 0) {
                aVisit(sVar.mHostVar, sStride * (sRows - 1) + sElement);
            }
            if (sVar.mHostInd != nullptr) {
                const size_t sIndStride = mStmt->mIsstruct == 1 ? (size_t)mStmt->mStructsize : sizeof(int32_t);
                aVisit(sVar.mHostInd, sIndStride * (sRows - 1) + sizeof(int32_t));
            }
        }
    }

    ulpSqlStatement *mStmt;
    // One buffer per thread, reused: a SELECT INTO allocates nothing once it has run.
    static thread_local std::vector<uint8_t> mBytes;
};
thread_local std::vector<uint8_t> TargetSnapshot::mBytes;

// ---- The cached path ----

bool closeCursor(void *aHstmt) { return SQL_SUCCEEDED(SQLFreeStmt(aHstmt, SQL_CLOSE)); }

// The fetch of a SELECT INTO on a statement that was just executed: the row attributes
// (when aRowAttrs), the single row, the cursor closed and the VARCHAR lengths.
int32_t selectInto(ulpConnNode *aConn, ulpStmtNode *aNode, void *aHstmt, ulpSqlStatement *aStmt, bool aRowAttrs)
{
    if (aRowAttrs && ulpSetStmtAttrRowCore(aConn, aNode, aHstmt, aStmt) != 0) {
        return -1;
    }
    if (ulpFetchCore(aConn, aNode, aHstmt, aStmt) != 0) {
        // The cursor stays usable for the next execution whatever the fetch found.
        (void)closeCursor(aHstmt);
        return -1;
    }
    SQLRETURN sRc = SQLFreeStmt(aHstmt, SQL_CLOSE);
    if (!SQL_SUCCEEDED(sRc)) {
        return ulpReportCLIFailure(aStmt, aConn, aHstmt, sRc);
    }
    ulpCopyVarcharLengths(aStmt);
    return 0;
}

bool attrsChanged(const ulpStmtNode *aNode, const ulpSqlStatement *aStmt)
{
    return ulpCheckNeedReSetStmtAttrCore(aNode, aStmt) == 1 || (int32_t)aStmt->mIsAtomic != aNode->mBindInfoIsAtomic;
}

// Steps 2 to 7 of a first execution, on a new node.
int32_t runFirst(ulpConnNode *aConn, ulpStmtNode *aNode, ulpSqlStatement *aStmt)
{
    const uint32_t sKind = aStmt->mStmttype;
    if (ulpPrepareCore(aConn, aNode, aStmt->mStmt, aStmt) != 0) {
        return -1;
    }
    if (sKind == S_DirectPSM && ulpCheckPSMArray(aConn, aStmt, aNode) != 0) {
        return -1;
    }
    if (aStmt->mNumofhostvar > 0) {
        if (ulpBindHostVarCore(aConn, aNode, aNode->mStmt, aStmt) != 0) {
            return -1;
        }
        if (sKind != S_DirectSEL && ulpSetStmtAttrParamCore(aConn, aNode, aNode->mStmt, aStmt) != 0) {
            return -1;
        }
    }
    if (ulpExecuteCore(aConn, aNode, aStmt, aNode->mStmt) != 0) {
        return -1;
    }
    if (sKind == S_DirectSEL && selectInto(aConn, aNode, aNode->mStmt, aStmt, true) != 0) {
        return -1;
    }
    return sKind == S_DirectPSM ? readPSMArrays(aNode, aStmt) : 0;
}

// Steps 2 to 6 of a later execution, on a cached node its thread holds.
int32_t runAgain(ulpConnNode *aConn, ulpStmtNode *aNode, ulpSqlStatement *aStmt)
{
    const uint32_t sKind = aStmt->mStmttype;
    if (aNode->mNeedReprepare == 1) {
        if (ulpPrepareCore(aConn, aNode, aNode->mQueryStr, aStmt) != 0) {
            return -1;
        }
        aNode->mNeedReprepare = 0;
        if (sKind == S_DirectPSM && ulpCheckPSMArray(aConn, aStmt, aNode) != 0) {
            return -1;
        }
    }
    if (ulpCheckNeedReBindAllCore(aNode, aStmt) == 1 && ulpBindHostVarCore(aConn, aNode, aNode->mStmt, aStmt) != 0) {
        return -1;
    }
    if (sKind != S_DirectSEL && attrsChanged(aNode, aStmt) &&
        ulpSetStmtAttrParamCore(aConn, aNode, aNode->mStmt, aStmt) != 0) {
        return -1;
    }
    if (ulpExecuteCore(aConn, aNode, aStmt, aNode->mStmt) != 0) {
        return -1;
    }
    if (sKind == S_DirectSEL &&
        selectInto(aConn, aNode, aNode->mStmt, aStmt, ulpCheckNeedReSetStmtAttrCore(aNode, aStmt) == 1) != 0) {
        return -1;
    }
    return sKind == S_DirectPSM ? readPSMArrays(aNode, aStmt) : 0;
}

// A new unnamed node with a statement handle of its own; null after a report.
ulpStmtNode *newNodeWithHandle(ulpConnNode *aConn, ulpSqlStatement *aStmt)
{
    ulpStmtNode *sNode = ulpLibStNewNode(aStmt, nullptr);
    if (sNode != nullptr && ulpAllocStmtHandle(aConn, sNode, aStmt) != 0) {
        ulpLibStFreeNode(sNode);
        return nullptr;
    }
    return sNode;
}

int32_t runCachedFirst(ulpConnNode *aConn, ulpSqlStatement *aStmt)
{
    ulpStmtNode *sNode = newNodeWithHandle(aConn, aStmt);
    if (sNode == nullptr) {
        return -1;
    }
    if (runFirst(aConn, sNode, aStmt) != 0) {
        ulpLibStDropAndFreeNode(sNode);
        return -1;
    }
    ulpLibStAddUnnamedStmt(&aConn->mCacheTab, sNode);
    return 0;
}

int32_t runCachedAgain(ulpConnNode *aConn, ulpStmtNode *aNode, ulpSqlStatement *aStmt)
{
    int32_t sRc;
    {
        ulpLatch sLatch = ULP_WRITE_LATCH(&aNode->mLatch);
        sRc = runAgain(aConn, aNode, aStmt);
    }
    ulpLibStReleaseUnnamedStmt(aNode);
    return sRc;
}

// A procedure call with host arrays outside the cache: only a node knows whether the
// procedure takes arrays and holds the buffers that pass them, so the call runs as a
// first cached execution would, on a node that goes afterwards. Bound as an ordinary
// parameter array instead, a call to an array procedure would have the driver read and
// write every row of each indicator, where the program has one.
int32_t runUncachedArrayCall(ulpConnNode *aConn, ulpSqlStatement *aStmt)
{
    ulpStmtNode *sNode = newNodeWithHandle(aConn, aStmt);
    if (sNode == nullptr) {
        return -1;
    }
    const int32_t sRc = runFirst(aConn, sNode, aStmt);
    ulpLibStDropAndFreeNode(sNode);
    return sRc;
}

// ---- The uncached path ----

// The statement an uncached statement runs on: a temporary one in multithread mode, the
// connection's default statement otherwise (dropped after use and allocated again).
class OneShotStatement {
public:
    OneShotStatement(ulpConnNode *aConn, bool aOwn) : mConn(aConn), mOwn(aOwn) {}
    OneShotStatement(const OneShotStatement &) = delete;
    OneShotStatement &operator=(const OneShotStatement &) = delete;

    int32_t take(ulpSqlStatement *aStmt)
    {
        if (!mOwn) {
            mHstmt = mConn->mHstmt;
            return 0;
        }
        SQLRETURN sRc = SQLAllocStmt(mConn->mHdbc, &mHstmt);
        if (!SQL_SUCCEEDED(sRc)) {
            mHstmt = nullptr;
            return ulpReportCLIFailure(aStmt, mConn, nullptr, sRc);
        }
        return 0;
    }
    void *handle() const { return mHstmt; }

    // Drops the statement; the default one is allocated again. With aReport a failure is
    // reported and gives -1; without, the report of an earlier failure stays. A drop that
    // failed (the link gone with its request) leaves the handle, and its diagnostics say
    // why; the connection frees it with the rest.
    int32_t finish(ulpSqlStatement *aStmt, bool aReport)
    {
        SQLRETURN sRc = mHstmt != nullptr ? SQLFreeStmt(mHstmt, SQL_DROP) : SQL_SUCCESS;
        void     *sFailed = SQL_SUCCEEDED(sRc) ? nullptr : mHstmt;
        if (!mOwn) {
            mConn->mHstmt = nullptr;
        }
        mHstmt = nullptr;
        if (!SQL_SUCCEEDED(sRc) && aReport) {
            return ulpReportCLIFailure(aStmt, mConn, sFailed, sRc);
        }
        if (mOwn) {
            return 0;
        }
        sRc = SQLAllocStmt(mConn->mHdbc, &mConn->mHstmt);
        if (!SQL_SUCCEEDED(sRc)) {
            mConn->mHstmt = nullptr;
            return aReport ? ulpReportCLIFailure(aStmt, mConn, nullptr, sRc) : -1;
        }
        return 0;
    }

private:
    ulpConnNode *mConn;
    bool         mOwn;
    void        *mHstmt = nullptr;
};

int32_t runUncached(ulpConnNode *aConn, void *aHstmt, ulpSqlStatement *aStmt)
{
    const uint32_t sKind = aStmt->mStmttype;
    if (aStmt->mNumofhostvar > 0) {
        if (ulpBindHostVarCore(aConn, nullptr, aHstmt, aStmt) != 0) {
            return -1;
        }
        if (sKind != S_DirectSEL && ulpSetStmtAttrParamCore(aConn, nullptr, aHstmt, aStmt) != 0) {
            return -1;
        }
    }
    if (ulpExecDirectCore(aConn, nullptr, aStmt, aHstmt, aStmt->mStmt) != 0) {
        return -1;
    }
    return sKind == S_DirectSEL ? selectInto(aConn, nullptr, aHstmt, aStmt, true) : 0;
}

} // namespace

bool ulpNullIntoNoIndicatorAllowed(ulpSqlStatement *aStmt)
{
    return ulpGetStmtOption(aStmt, ULP_OPT_NOT_NULL_CHECK) != 0 && strcmp(aStmt->mSqlstate, "22002") == 0;
}

// ---- Execution ----

int32_t ulpExecuteCore(ulpConnNode *aConn, ulpStmtNode *aNode, ulpSqlStatement *aStmt, void *aHstmt)
{
    const uint32_t sKind = aStmt->mStmttype;
    const bool     sPSM = aNode != nullptr && aNode->mHasPSMArray == 1;
    const bool     sArray = !sPSM && aNode != nullptr && aNode->mBindInfoIsArray == 1 && sKind != S_DirectSEL &&
                        sKind != S_Open;
    if (aNode != nullptr && checkIndicators(aNode, aStmt) != 0) {
        return -1;
    }
    ArrayExecution sArrays(aStmt, aHstmt, sArray, sArray ? aNode->mBindInfoArraySize : 0);
    if (sArrays.begin(aConn) != 0 || describeNumericParams(aConn, aStmt, aHstmt) != 0) {
        return -1;
    }
    if (forEachPSMArray(aNode, [](int16_t) { return true; }, [&](ulpPSMArrInfo *aEntry) {
            return ulpPSMArrayWrite(aStmt, &aEntry->mHostVar, aEntry->mBuffer);
        }) != 0) {
        return -1;
    }
    SQLRETURN sRc = SQLExecute(aHstmt);
    if (sArrays.finish(aConn, sRc, sKind == S_DirectDML || sKind == S_ExecDML) != 0 || sRc == SQL_NEED_DATA) {
        return -1;
    }
    if (aNode != nullptr) {
        aNode->mStmtState = ULP_NODE_EXECUTE;
    }
    return 0;
}

int32_t ulpExecDirectCore(ulpConnNode *aConn, ulpStmtNode *, ulpSqlStatement *aStmt, void *aHstmt, const char *aSql)
{
    const uint32_t sKind = aStmt->mStmttype;
    const bool     sArray = aStmt->mIsarr == 1 && sKind != S_ExecIm && sKind != S_DirectSEL;
    ArrayExecution sArrays(aStmt, aHstmt, sArray, sArray ? aStmt->mArrsize : 0);
    if (sArrays.begin(aConn) != 0) {
        return -1;
    }
    SQLRETURN sRc = SQLExecDirect(aHstmt, reinterpret_cast<SQLCHAR *>(const_cast<char *>(aSql)), SQL_NTS);
    return sArrays.finish(aConn, sRc, sKind == S_DirectDML || sKind == S_ExecIm);
}

int32_t ulpGetOnerrErrCodeCore(ulpConnNode *aConn, ulpSqlStatement *aStmt, void *aHstmt, int32_t *aErrCodes,
                               uint32_t aArraySize)
{
    SQLINTEGER sCount = 0;
    SQLRETURN  sRc = SQLGetDiagField(SQL_HANDLE_STMT, aHstmt, 0, SQL_DIAG_NUMBER, &sCount, 0, nullptr);
    if (ulpCLIFailed(sRc)) {
        return ulpReportCLIFailure(aStmt, aConn, aHstmt, sRc, ULP_ERR_HANDLE_CONNECT_OR_FETCH);
    }
    for (SQLINTEGER sRecord = 1; sRecord <= sCount; sRecord++) {
        SQLLEN     sRow = 0;
        SQLINTEGER sNative = 0;
        SQLRETURN  sRowRc = SQLGetDiagField(SQL_HANDLE_STMT, aHstmt, (SQLSMALLINT)sRecord, SQL_DIAG_ROW_NUMBER, &sRow,
                                            0, nullptr);
        SQLRETURN  sNativeRc = SQLGetDiagField(SQL_HANDLE_STMT, aHstmt, (SQLSMALLINT)sRecord, SQL_DIAG_NATIVE,
                                               &sNative, 0, nullptr);
        if (ulpCLIFailed(sRowRc) || ulpCLIFailed(sNativeRc)) {
            return ulpReportCLIFailure(aStmt, aConn, aHstmt, ulpCLIFailed(sRowRc) ? sRowRc : sNativeRc,
                                       ULP_ERR_HANDLE_CONNECT_OR_FETCH);
        }
        // A row the array does not have names nothing the program can read.
        if (sRowRc == SQL_SUCCESS && sNativeRc == SQL_SUCCESS && sRow >= 1 && (uint32_t)sRow <= aArraySize) {
            aErrCodes[sRow - 1] = sNative;
        }
    }
    return 0;
}

int32_t ulpFetchCore(ulpConnNode *aConn, ulpStmtNode *aNode, void *aHstmt, ulpSqlStatement *aStmt)
{
    // The count lives in the node when there is one: the driver keeps the pointer after
    // this call. A statement without node is dropped right after its fetch.
    SQLULEN  sLocal = 0;
    SQLULEN *sFetched = aNode != nullptr ? &aNode->mRowsFetched : &sLocal;
    SQLRETURN sRc = setAttr(aHstmt, SQL_ATTR_ROW_STATUS_PTR, nullptr);
    if (SQL_SUCCEEDED(sRc)) {
        sRc = setAttr(aHstmt, SQL_ATTR_ROWS_FETCHED_PTR, sFetched);
    }
    if (!SQL_SUCCEEDED(sRc)) {
        return ulpReportCLIFailure(aStmt, aConn, aHstmt, sRc);
    }
    *sFetched = 0;
    sRc = SQLFetch(aHstmt);
    (void)ulpReportCLI(aStmt, aConn, aHstmt, sRc, ULP_ERR_HANDLE_CONNECT_OR_FETCH);
    if (sRc == SQL_ERROR && ulpNullIntoNoIndicatorAllowed(aStmt)) {
        ulpReportSuccess(aStmt);
        sRc = SQL_SUCCESS;
    }
    aStmt->mSqlca->sqlerrd2 = (int32_t)*sFetched;
    if (ulpCLIFailed(sRc)) {
        return -1;
    }
    if (aNode != nullptr) {
        aNode->mCurState = ULP_CURSOR_FETCH;
    }
    if (sRc == SQL_NO_DATA) {
        return 0;
    }

    TargetSnapshot sFirstRow(aStmt);
    const int32_t  sFirstCount = (int32_t)*sFetched;
    sRc = SQLFetch(aHstmt);
    if (sRc == SQL_NO_DATA) {
        *sFetched = (SQLULEN)sFirstCount;
        return 0;
    }
    // The targets hold the first row again, and each VARCHAR length field its length.
    sFirstRow.restore();
    ulpCopyVarcharLengths(aStmt);
    if (SQL_SUCCEEDED(sRc)) {
        ulpReportOwnError(aStmt, false, ULP_ERR_TOO_MANY_ROWS);
    } else {
        (void)ulpReportCLI(aStmt, aConn, aHstmt, sRc, ULP_ERR_HANDLE_CONNECT_OR_FETCH);
        if (ulpNullIntoNoIndicatorAllowed(aStmt)) {
            ulpReportError(aStmt, ULP_OUTCOME_ERROR, false, ULP_ERR_TOO_MANY_ROWS);
        }
    }
    aStmt->mSqlca->sqlerrd2 = (int32_t)*sFetched;
    return -1;
}

void ulpCopyVarcharLengths(ulpSqlStatement *aStmt)
{
    for (uint16_t i = 0; i < aStmt->mNumofhostvar; i++) {
        ulpHostVar &sVar = aStmt->mHostvar[i];
        if ((sVar.mType == H_VARCHAR || sVar.mType == H_NVARCHAR) && sVar.mVcInd != nullptr && sVar.mHostInd != nullptr) {
            *sVar.mVcInd = *sVar.mHostInd;
        }
    }
}

// ---- Preparation and closing ----

int32_t ulpPrepareCore(ulpConnNode *aConn, ulpStmtNode *aNode, const char *aSql, ulpSqlStatement *aStmt)
{
    if (vqpCStrLen(aSql, ULP_MAX_QUERY_LEN + 1) > ULP_MAX_QUERY_LEN) {
        ulpReportError(aStmt, ULP_OUTCOME_ERROR, true, ULP_ERR_QUERY_TOO_LONG);
        return -1;
    }
    (void)SQLFreeStmt(aNode->mStmt, SQL_UNBIND);
    (void)SQLFreeStmt(aNode->mStmt, SQL_RESET_PARAMS);
    SQLRETURN sRc = SQLPrepare(aNode->mStmt, reinterpret_cast<SQLCHAR *>(const_cast<char *>(aSql)), SQL_NTS);
    (void)ulpReportCLI(aStmt, aConn, aNode->mStmt, sRc, ULP_ERR_HANDLE_OTHER);
    if (!SQL_SUCCEEDED(sRc)) {
        free(aNode->mQueryStr);
        aNode->mQueryStr = nullptr;
        aNode->mQueryStrLen = 0;
        return -1;
    }
    if (aSql != aNode->mQueryStr && !ulpLibStSetQueryStr(aNode, aSql)) {
        ULP_FATAL(ULP_ERR_MEMORY_ALLOC);
    }
    ulpForgetHostVarCopies(aNode);
    aNode->mStmtState = ULP_NODE_PREPARE;
    return 0;
}

int32_t ulpCloseStmtCore(ulpConnNode *aConn, ulpStmtNode *aNode, void *aHstmt, ulpSqlStatement *aStmt)
{
    SQLRETURN sRc = SQLFreeStmt(aHstmt, SQL_CLOSE);
    if (!SQL_SUCCEEDED(sRc)) {
        return ulpReportCLIFailure(aStmt, aConn, aHstmt, sRc);
    }
    if (aNode != nullptr) {
        aNode->mStmtState = ULP_NODE_CLOSE;
        aNode->mCurState = ULP_CURSOR_CLOSE;
        aNode->mBindInfoIsArray = 0;
        aNode->mBindInfoIsStruct = 0;
        ulpForgetHostVarCopies(aNode);
    }
    return 0;
}

// ---- The handlers ----

int32_t ulpRunDirectQueryCache(const char *aConnName, ulpSqlStatement *aStmt)
{
    ulpConnNode *sConn = ulpLibConGetUsable(aConnName, aStmt);
    if (sConn == nullptr || !hasStatementText(aStmt)) {
        return -1;
    }
    ulpStmtNode *sNode = ulpLibStLookupUnnamedStmt(&sConn->mCacheTab, aStmt->mStmt);
    return sNode == nullptr ? runCachedFirst(sConn, aStmt) : runCachedAgain(sConn, sNode, aStmt);
}

int32_t ulpRunDirectQueryUnCache(const char *aConnName, ulpSqlStatement *aStmt)
{
    ulpConnNode *sConn = ulpLibConGetUsable(aConnName, aStmt);
    if (sConn == nullptr || !hasStatementText(aStmt)) {
        return -1;
    }
    if (aStmt->mStmttype == S_DirectPSM && aStmt->mIsarr == 1) {
        return runUncachedArrayCall(sConn, aStmt);
    }
    OneShotStatement sOneShot(sConn, ulpIsMultiThread());
    if (sOneShot.take(aStmt) != 0) {
        return -1;
    }
    if (runUncached(sConn, sOneShot.handle(), aStmt) != 0) {
        (void)sOneShot.finish(aStmt, false);
        return -1;
    }
    if (sOneShot.finish(aStmt, true) != 0) {
        return -1;
    }
    if (aStmt->mStmttype == S_DirectRB && aStmt->mOption == 3) {
        return ulpDisconnect(aConnName, aStmt, nullptr);
    }
    return 0;
}

int ulpRunDirectQuery(const char *aConnName, ulpSqlStatement *aStmt, void *)
{
    ulpSetColRowSizeCore(aStmt);
    if (ulpAdjustArraySize(aStmt) != 0) {
        return -1;
    }
    const uint32_t sKind = aStmt->mStmttype;
    const bool     sCacheable = sKind == S_DirectDML || sKind == S_DirectSEL || sKind == S_DirectPSM || sKind == S_DirectANY;
    if (sCacheable && ulpGetStmtOption(aStmt, ULP_OPT_STMT_CACHE) != 0) {
        return ulpRunDirectQueryCache(aConnName, aStmt);
    }
    return ulpRunDirectQueryUnCache(aConnName, aStmt);
}

int ulpExecuteImmediate(const char *aConnName, ulpSqlStatement *aStmt, void *)
{
    ulpConnNode *sConn = ulpLibConGetUsable(aConnName, aStmt);
    if (sConn == nullptr || !hasStatementText(aStmt)) {
        return -1;
    }
    const bool sOwn = ulpIsMultiThread();
    OneShotStatement sOneShot(sConn, true);
    void *sHstmt = sConn->mHstmt;
    if (sOwn) {
        if (sOneShot.take(aStmt) != 0) {
            return -1;
        }
        sHstmt = sOneShot.handle();
    }
    if (ulpExecDirectCore(sConn, nullptr, aStmt, sHstmt, aStmt->mStmt) != 0) {
        if (sOwn) {
            (void)sOneShot.finish(aStmt, false);
        }
        return -1;
    }
    return sOwn ? sOneShot.finish(aStmt, true) : ulpCloseStmtCore(sConn, nullptr, sHstmt, aStmt);
}

int ulpFreeLob(const char *aConnName, ulpSqlStatement *aStmt, void *)
{
    ulpConnNode *sConn = ulpLibConGetUsable(aConnName, aStmt);
    if (sConn == nullptr) {
        return -1;
    }
    OneShotStatement sTemporary(sConn, true);
    if (sTemporary.take(aStmt) != 0) {
        return -1;
    }
    for (uint16_t i = 0; i < aStmt->mNumofhostvar; i++) {
        const ulpHostVar &sVar = aStmt->mHostvar[i];
        uint32_t          sCount = 1;
        if (sVar.mIsArr == 1) {
            sCount = aStmt->mIters != 0 && aStmt->mIters < sVar.mArrSize ? aStmt->mIters : sVar.mArrSize;
        }
        const uint64_t *sLocators = static_cast<const uint64_t *>(sVar.mHostVar);
        for (uint32_t j = 0; j < sCount && sLocators != nullptr; j++) {
            SQLRETURN sRc = SQLFreeLob(sTemporary.handle(), sLocators[j]);
            if (!SQL_SUCCEEDED(sRc)) {
                (void)ulpReportCLIFailure(aStmt, sConn, sTemporary.handle(), sRc, ULP_ERR_HANDLE_ALLOC);
                (void)sTemporary.finish(aStmt, false);
                return -1;
            }
        }
    }
    if (sTemporary.finish(aStmt, true) != 0) {
        return -1;
    }
    ulpReportSuccess(aStmt);
    return 0;
}

int ulpBatch(const char *, ulpSqlStatement *aStmt, void *)
{
    // The runtime never batches: the statement is accepted with a warning.
    ulpSetErrorInfo4PCOMP(aStmt->mSqlca, aStmt->mSqlcode, aStmt->mSqlstate, "BATCH not supported", ULP_OUTCOME_INFO,
                          "00000");
    return 0;
}
