// SQLPrepare: the prepare core, deferred prepares, the cursor downgrades, the keyset
// two-statement prepare, the PrepareResult reply and SQLPrepare's state functions.
#include "ul/uln/ulnCallFrame.h"
#include "ul/uln/ulnPrepare.h"

#include <cstring>

#include "core/vqe/vqe.h"
#include "ul/uln/ulnAnalyzeStmt.h"
#include "ul/uln/ulnBind.h"
#include "ul/uln/ulnCallback.h"
#include "ul/uln/ulnCharSet.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDesc.h"
#include "ul/uln/ulnEscape.h"
#include "ul/uln/ulnLobCache.h"
#include "ul/uln/ulnOdbc.h"
#include "ul/uln/ulnPrepText.h"
#include "ul/uln/ulnRequestWriters.h"
#include "ul/uln/ulnStateMachine.h"
#include "ul/uln/ulnStmt.h"
#include "ul/uln/ulnStmtAttr.h"
#include "ul/uln/ulnTraceLog.h"

namespace {

// The name the prepare reply's diagnostics carry, whichever entry runs it.
constexpr const char kPrepareCoreName[] = "PrepareCore";

const char *const kCursorStatic = "SQL_ATTR_CURSOR_TYPE downgraded to SQL_CURSOR_STATIC";

ulnStmt *stmtOf(ulnFnContext *aFnContext) { return aFnContext->mHandle.mStmt; }

// "SELECT _PROWID" and a separator, then aText from aFrom to its end and a NUL, into the
// statement's prepare buffer; the tail with 16 bytes must fit.
int32_t writeProwidText(ulnStmt *aStmt, char aSeparator, const char *aText, int32_t aFrom, int32_t aLength)
{
    int32_t sTail = aLength - aFrom;
    if (sTail < 0 || sTail + 16 > aStmt->mPrepareTextBufSize) {
        return -1;
    }
    std::memcpy(aStmt->mPrepareTextBuf, "SELECT _PROWID", 14);
    aStmt->mPrepareTextBuf[14] = aSeparator;
    std::memcpy(aStmt->mPrepareTextBuf + ULN_PREP_PROWID_HEAD_LEN, aText + aFrom, (size_t)sTail);
    aStmt->mPrepareTextBuf[ULN_PREP_PROWID_HEAD_LEN + sTail] = '\0';
    return 0;
}

// Everything a new prepare starts from: IRD, an empty row cache, counters and flags.
int32_t resetForPrepare(ulnFnContext *aFnContext, ulnStmt *aStmt)
{
    if (ulnPrepResetIrd(aFnContext, aStmt, kPrepareCoreName) != 0) {
        return -1;
    }
    if (aStmt->mCache == nullptr && ulnStmtCreateCache(aStmt) != 0) {
        (void)ulnError(aFnContext, ULN_EI_HY001_MEMORY, kPrepareCoreName);
        return -1;
    }
    aStmt->mCache->mRowCount = 0;
    aStmt->mCache->mPendingDiagRec = nullptr;
    if (aStmt->mLobCache == nullptr && ulnLobCacheCreate(&aStmt->mLobCache) != 0) {
        (void)ulnError(aFnContext, ULN_EI_HY001_MEMORY, kPrepareCoreName);
        return -1;
    }
    aStmt->mParamCount = 0;
    aStmt->mResultSetCount = 0;
    aStmt->mCurrentResultSetNumber = 0;
    ulnStmtClearBindInfoSentFlagAll(aStmt);
    aStmt->mBindInfoChanged = 1;
    aStmt->mParamSetSizeSent = 0;
    aStmt->mProcessingRowNumber = 0;
    aStmt->mProcessingLobRowNumber = 0;
    aStmt->mProcessingParamNumber = 1;
    aStmt->mExecuteFlags = 0;
    ulnLobCarryClear(&aStmt->mPutLobCarry);
    return 0;
}

// Parameter records the server described but the application never bound do not go
// out with the next execution.
void dropUnboundIpdRecords(ulnStmt *aStmt)
{
    ulnDesc *sApd = ulnStmtGetApd(aStmt);
    ulnDesc *sIpd = ulnStmtGetIpd(aStmt);
    for (uint16_t i = sIpd->mCount; i >= 1; i--) {
        ulnDescRec *sIpdRec = ulnDescGetDescRec(sIpd, i);
        if (sIpdRec != nullptr && ulnDescGetDescRec(sApd, i) == nullptr) {
            int32_t sRC = ulnDescRemoveDescRec(sIpd, sIpdRec, 0);
            VQE_ASSERT(sRC == 0);
        }
    }
}

// Written when the first form of a keyset-driven prepare was read: the _PROWID query's
// columns become the saved IRD, the keyset query is written and the keyset set up.
int32_t completeKeysetPrepare(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt,
                              ulnPrepareReplaceFunc aReplace, ulnEscape *aEscape, ulnCharSet *aCharSet,
                              const char *aText, int32_t aLength, uint32_t aMode)
{
    if (ulnPrepBackupColumnInfo(aFnContext) != 0) {
        return -1;
    }
    int32_t sFrom = ulnPrepIndexOfFrom(aFnContext, aText, aLength, 0);
    if (ulnPrepBuildSelectBaseForRowset(aFnContext, aText, aLength) != 0 || sFrom < 0 ||
        writeProwidText(aStmt, ' ', aText, sFrom, aLength) != 0) {
        (void)ulnError(aFnContext, ULN_EI_HY013_MEMORY, kPrepareCoreName);
        return -1;
    }
    const char *sKeysetText = aStmt->mPrepareTextBuf;
    ulnEscapeFinalize(aEscape);
    ulnCharSetFinalize(aCharSet);
    ulnEscapeInitialize(aEscape);
    ulnCharSetInitialize(aCharSet);
    if (aReplace(aFnContext, aEscape, aCharSet, sKeysetText, (int32_t)std::strlen(sKeysetText)) != 0 ||
        ulnWritePrepareREQ(aFnContext, aPtContext, ulnEscapeUnescapedSql(aEscape), ulnEscapeUnescapedLen(aEscape),
                           (uint8_t)(aMode & ULN_PREPARE_MODE_DIRECT)) != 0) {
        return -1;
    }
    if (aStmt->mKeyset == nullptr && ulnStmtCreateKeyset(aStmt) != 0) {
        (void)ulnError(aFnContext, ULN_EI_HY001_MEMORY, kPrepareCoreName);
        return -1;
    }
    if (ulnKeysetInitialize(aStmt->mKeyset) != 0) {
        (void)ulnError(aFnContext, ULN_EI_HY013_MEMORY, kPrepareCoreName);
        return -1;
    }
    return 0;
}

// Runs the prepare state function of SQLPrepare; shared by the three states.
int32_t preparedState(ulnFnContext *aFnContext, bool aFailureToS1)
{
    if (ulnStateAtEntry(aFnContext)) {
        return 0;
    }
    ulnStmt *sStmt = stmtOf(aFnContext);
    if (ulnSucceeded(aFnContext->mSqlReturn)) {
        ULN_OBJ_SET_STATE(sStmt, sStmt->mResultSetCount != 0 ? ULN_S_S3 : ULN_S_S2);
    } else if (aFailureToS1 || sStmt->mIsPrepared == 0) {
        ULN_OBJ_SET_STATE(sStmt, ULN_S_S1);
    }
    return 0;
}

}  // namespace

/* ---- text processing ---- */

static int32_t processText(ulnFnContext *aFnContext, ulnEscape *aEscape, ulnCharSet *aCharSet, const char *aText,
                           int32_t aLength, bool aKeepNLiterals, const char *aWhere)
{
    ulnDbc *sDbc = ulnDiagFindDbc(aFnContext->mHandle.mObj);
    if (sDbc == nullptr) {
        ulnSetReturnCode(aFnContext, SQL_INVALID_HANDLE);
        return -1;
    }
    if (aLength <= 0) {
        // A text of no bytes is no statement: the call fails with the length it had.
        (void)ulnError(aFnContext, ULN_EI_HY090_BUFFER_LENGTH, aLength);
        return -1;
    }
    int32_t sRc = aKeepNLiterals ? ulnCharSetConvertNLiteral(aCharSet, aFnContext, sDbc->mClientLangModule,
                                                             sDbc->mDatabaseLangModule, aText, aLength)
                                 : ulnCharSetConvert(aCharSet, aFnContext, nullptr, sDbc->mClientLangModule,
                                                     sDbc->mDatabaseLangModule, aText, aLength,
                                                     ULN_CHARSET_SRC_HOST_ORDER | ULN_CHARSET_CONVERT_STRICT);
    if (sRc != 0) {
        return -1;
    }
    if (ulnEscapeUnescapeByLen(aEscape, reinterpret_cast<const char *>(ulnCharSetGetConvertedText(aCharSet)),
                               ulnCharSetGetConvertedTextLen(aCharSet)) != 0) {
        (void)ulnError(aFnContext, ULN_EI_HY001_MEMORY, aWhere);
        return -1;
    }
    return 0;
}

int32_t ulnPrepDoText(ulnFnContext *aFnContext, ulnEscape *aEscape, ulnCharSet *aCharSet, const char *aText,
                      int32_t aLength)
{
    return processText(aFnContext, aEscape, aCharSet, aText, aLength, false, "ulnPrepDoText");
}

int32_t ulnPrepDoTextNchar(ulnFnContext *aFnContext, ulnEscape *aEscape, ulnCharSet *aCharSet, const char *aText,
                           int32_t aLength)
{
    return processText(aFnContext, aEscape, aCharSet, aText, aLength, true, "ulnPrepDoTextNchar");
}

const ulnPrepareReplaceFunc ulnPrepareReplaceMap[2] = {ulnPrepDoText, ulnPrepDoTextNchar};

/* ---- cursor downgrades ---- */

int32_t ulnPrepPreDowngrade(ulnFnContext *aFnContext)
{
    ulnStmt   *sStmt = stmtOf(aFnContext);
    ulnCursor *sCursor = &sStmt->mCursor;
    if (sCursor->mScrollable == SQL_SCROLLABLE) {
        if (sCursor->mSensitivity == SQL_INSENSITIVE && sCursor->mType != SQL_CURSOR_STATIC) {
            sCursor->mType = SQL_CURSOR_STATIC;
            sCursor->mConcurrency = SQL_CONCUR_READ_ONLY;
            (void)ulnError(aFnContext, ULN_EI_01S02_OPTION_CHANGED, kCursorStatic);
        }
    } else if (sCursor->mType != SQL_CURSOR_FORWARD_ONLY) {
        sCursor->mType = SQL_CURSOR_FORWARD_ONLY;
        (void)ulnError(aFnContext, ULN_EI_01S02_OPTION_CHANGED,
                       "SQL_ATTR_CURSOR_TYPE downgraded to SQL_CURSOR_FORWARD_ONLY");
    }
    if (sCursor->mType == SQL_CURSOR_KEYSET_DRIVEN) {
        if (sCursor->mConcurrency != SQL_CONCUR_READ_ONLY && sCursor->mConcurrency != SQL_CONCUR_ROWVER) {
            sCursor->mConcurrency = SQL_CONCUR_ROWVER;
            (void)ulnError(aFnContext, ULN_EI_01S02_OPTION_CHANGED, "SQL_ATTR_CONCURRENCY changed to SQL_CONCUR_ROWVER");
        }
        return 0;
    }
    if (sCursor->mSensitivity != SQL_INSENSITIVE) {
        sCursor->mSensitivity = SQL_INSENSITIVE;
        (void)ulnError(aFnContext, ULN_EI_01S02_OPTION_CHANGED, "SQL_ATTR_CURSOR_SENSITIVITY changed to SQL_INSENSITIVE");
    }
    if (sCursor->mConcurrency != SQL_CONCUR_READ_ONLY) {
        sCursor->mConcurrency = SQL_CONCUR_READ_ONLY;
        (void)ulnError(aFnContext, ULN_EI_01S02_OPTION_CHANGED,
                       "SQL_ATTR_CONCURRENCY changed to SQL_CONCUR_READ_ONLY");
    }
    return 0;
}

int32_t ulnPrepPostDowngrade(ulnFnContext *aFnContext)
{
    ulnCursor *sCursor = &stmtOf(aFnContext)->mCursor;
    sCursor->mType = SQL_CURSOR_STATIC;
    sCursor->mSensitivity = SQL_INSENSITIVE;
    sCursor->mConcurrency = SQL_CONCUR_READ_ONLY;
    (void)ulnError(aFnContext, ULN_EI_01S02_OPTION_CHANGED, kCursorStatic);
    return 0;
}

int32_t ulnPrepBackupColumnInfo(ulnFnContext *aFnContext)
{
    ulnStmt *sStmt = stmtOf(aFnContext);
    if (sStmt->mIrdBackup != nullptr) {
        if (ulnDescDestroy(sStmt->mIrdBackup) != 0) {
            (void)ulnError(aFnContext, ULN_EI_HY013_MEMORY, "ulnPrepBuildColNames");
            return -1;
        }
        sStmt->mIrdBackup = nullptr;
    }
    ulnDesc *sBackup = ulnStmtGetIrd(sStmt);
    ulnDesc *sIrd = nullptr;
    if (ulnDescCreate(&sStmt->mObj, &sIrd, ULN_DESC_TYPE_IRD, ULN_DESC_ALLOCTYPE_IMPLICIT) != 0) {
        (void)ulnError(aFnContext, ULN_EI_HY001_MEMORY, "ulnPrepBackupColumnInfo");
        return -1;
    }
    if (ulnDescInitialize(sIrd, &sStmt->mObj) != 0) {
        (void)ulnDescDestroy(sIrd);
        (void)ulnError(aFnContext, ULN_EI_HY001_MEMORY, "ulnPrepBackupColumnInfo");
        return -1;
    }
    sStmt->mIrdBackup = sBackup;
    sIrd->mAllocType = sBackup->mAllocType;
    sIrd->mRowsProcessedPtr = sBackup->mRowsProcessedPtr;
    sIrd->mArrayStatusPtr = sBackup->mArrayStatusPtr;
    sIrd->mBindOffsetPtr = sBackup->mBindOffsetPtr;
    sIrd->mArraySize = sBackup->mArraySize;
    sIrd->mBindType = sBackup->mBindType;
    sIrd->mCount = sBackup->mCount;
    (void)ulnStmtSetIrd(sStmt, sIrd);
    return 0;
}

/* ---- the core ---- */

int32_t ulnPrepResetIrd(ulnFnContext *aFnContext, ulnStmt *aStmt, const char *aWhere)
{
    ulnDesc *sIrd = ulnStmtGetIrd(aStmt);
    if (sIrd == nullptr || ulnDescRollBackToInitial(sIrd) != 0) {
        (void)ulnError(aFnContext, ULN_EI_HY013_MEMORY, aWhere);
        return -1;
    }
    if (ulnDescInitialize(sIrd, &aStmt->mObj) != 0) {
        (void)ulnError(aFnContext, ULN_EI_HY001_MEMORY, aWhere);
        return -1;
    }
    return 0;
}

int32_t ulnPrepCheckArgs(ulnFnContext *aFnContext, const char *aText, int32_t aLength)
{
    if (aText == nullptr) {
        (void)ulnError(aFnContext, ULN_EI_HY009_NULL_POINTER);
        return -1;
    }
    // An empty text given with SQL_NTS has the length 0 an explicit length of 0 gives.
    int32_t sLength = aLength == SQL_NTS ? (int32_t)std::strlen(aText) : aLength;
    if (sLength <= 0) {
        (void)ulnError(aFnContext, ULN_EI_HY090_BUFFER_LENGTH, sLength);
        return -1;
    }
    return 0;
}

namespace {

// The escape and character-set work of one prepare, finalised on every way out.
struct ulnPrepareWork {
    ulnEscape  mEscape;
    ulnCharSet mCharSet;

    ulnPrepareWork()
    {
        ulnEscapeInitialize(&mEscape);
        ulnCharSetInitialize(&mCharSet);
    }
    ~ulnPrepareWork()
    {
        ulnCharSetFinalize(&mCharSet);
        ulnEscapeFinalize(&mEscape);
    }
    ulnPrepareWork(const ulnPrepareWork &) = delete;
    ulnPrepareWork &operator=(const ulnPrepareWork &) = delete;

    void restart()
    {
        ulnEscapeFinalize(&mEscape);
        ulnCharSetFinalize(&mCharSet);
        ulnEscapeInitialize(&mEscape);
        ulnCharSetInitialize(&mCharSet);
    }
};

// What the previous statement text left behind.
void clearStatementText(ulnStmt *aStmt)
{
    aStmt->mResultKind = 0;
    aStmt->mStatementType = 0;
    aStmt->mTableNameForUpdateLen = 0;
    aStmt->mTableNameForUpdate[0] = '\0';
    aStmt->mQstrForDeleteLen = 0;
}

// The text the server first prepares: the application's, or for a keyset-driven query
// its _PROWID form. A query in autocommit mode loses its cursor hold, and its cursor
// type is downgraded to what the statement can have.
int32_t chooseText(ulnFnContext *aFnContext, ulnStmt *aStmt, ulnDbc *aDbc, const char *aText, int32_t aLength,
                   const char **aPrepared, int32_t *aPreparedLength)
{
    *aPrepared = aText;
    *aPreparedLength = aLength;
    aStmt->mTextResults = ulnPrepResultsOfText(aFnContext, aText, aLength);
    aStmt->mIsSelect = aStmt->mTextResults == ULN_PREP_RESULTS_ROWS ? 1 : 0;
    bool sSingle = false;
    aStmt->mTextTran = (uint8_t)ulnPrepTranOfText(aText, aLength, &aStmt->mTextTranName, &sSingle);
    aStmt->mTextSingle = sSingle ? 1 : 0;
    if (aStmt->mIsSelect != 1) {
        return 0;
    }
    if (aDbc->mAutoCommit == 1 && aStmt->mCursor.mHold == 1) {
        aStmt->mCursor.mHold = 0;
        (void)ulnError(aFnContext, ULN_EI_01S02_OPTION_CHANGED, "SQL_ATTR_CURSOR_HOLD changed to SQL_CURSOR_HOLD_OFF");
    }
    (void)ulnPrepPreDowngrade(aFnContext);
    if (aStmt->mCursor.mType != SQL_CURSOR_KEYSET_DRIVEN) {
        return 0;
    }
    if (ulnStmtEnsureAllocPrepareTextBuf(aStmt, 2 * aLength + 2) != 0) {
        (void)ulnError(aFnContext, ULN_EI_HY001_MEMORY, kPrepareCoreName);
        return -1;
    }
    int32_t sSelect = ulnPrepIndexOfSelectFromStart(aFnContext, aText, aLength);
    if (writeProwidText(aStmt, ',', aText, sSelect + 6, aLength) != 0) {
        (void)ulnError(aFnContext, ULN_EI_HY013_MEMORY, kPrepareCoreName);
        return -1;
    }
    *aPrepared = aStmt->mPrepareTextBuf;
    *aPreparedLength = (int32_t)std::strlen(aStmt->mPrepareTextBuf);
    return 0;
}

// Analyses the text for named markers when asked, converts and unescapes it, resets the
// statement and writes the Prepare request (by the client's statement id for a direct
// execution not yet prepared).
int32_t sendPrepare(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt, ulnPrepareReplaceFunc aReplace,
                    ulnPrepareWork *aWork, const char *aText, int32_t aLength, uint32_t aMode)
{
    if ((aMode & ULN_PREPARE_MODE_BY_NAME) != 0) {
        int32_t sRc = aStmt->mAnalyzeStmt == nullptr ? ulnAnalyzeStmtCreate(&aStmt->mAnalyzeStmt, aText, aLength)
                                                     : ulnAnalyzeStmtReInit(&aStmt->mAnalyzeStmt, aText, aLength);
        if (sRc != 0) {
            (void)ulnError(aFnContext, ULN_EI_HY001_MEMORY, kPrepareCoreName);
            return -1;
        }
    }
    aWork->restart();
    if (aReplace(aFnContext, &aWork->mEscape, &aWork->mCharSet, aText, aLength) != 0 ||
        resetForPrepare(aFnContext, aStmt) != 0) {
        return -1;
    }
    const char *sSql = ulnEscapeUnescapedSql(&aWork->mEscape);
    int32_t     sSqlLength = ulnEscapeUnescapedLen(&aWork->mEscape);
    // Until the reply counts them, the text's own markers are what an execution sends:
    // a direct execution's values travel with this request, unless the scan cannot count
    // them for certain (the execution then waits for the reply).
    bool sUncertain = false;
    aStmt->mParamCount = ulnBindCountMarkersToSend(aStmt, sSql, sSqlLength, &sUncertain);
    aStmt->mParamCountUncertain = sUncertain ? 1 : 0;
    (void)ulnBindAdjustStmtInfo(aStmt);
    if ((aMode & ULN_PREPARE_MODE_DIRECT) != 0 && aStmt->mStatementID == 0) {
        VQE_ASSERT(aStmt->mStmtCID != ULN_STMT_CID_NONE);
        return ulnWritePrepareByCIDREQ(aFnContext, aPtContext, sSql, sSqlLength) != 0 ? -1 : 0;
    }
    return ulnWritePrepareREQ(aFnContext, aPtContext, sSql, sSqlLength, (uint8_t)(aMode & ULN_PREPARE_MODE_DIRECT)) != 0
               ? -1
               : 0;
}

// The _PROWID form is read at once: its columns shape the keyset query. True when it was.
bool readProwidForm(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnDbc *aDbc)
{
    return ulnWriteColumnInfoGetREQ(aFnContext, aPtContext, 0) == 0 &&
           ulnFlushAndReadProtocol(aFnContext, aPtContext, aDbc->mConnectionTimeoutUsec) == 0;
}

// A query the server would not prepare in its _PROWID form becomes a static cursor over
// the application's text; the failure is forgotten.
void fallBackToStatic(ulnFnContext *aFnContext)
{
    (void)ulnClearDiagnosticInfoFromObject(aFnContext->mHandle.mObj);
    aFnContext->mSqlReturn = SQL_SUCCESS;
    (void)ulnPrepPostDowngrade(aFnContext);
}

// The columns' and, when asked, the parameters' description; then the exchange, unless
// the execution sends it (a direct execution) or a deferred prepare waits for it.
int32_t describeAndExchange(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt, ulnDbc *aDbc,
                            uint32_t aMode)
{
    if (ulnWriteColumnInfoGetREQ(aFnContext, aPtContext, 0) != 0) {
        return -1;
    }
    dropUnboundIpdRecords(aStmt);
    if (aStmt->mAttrDescribeParam == 1 && ulnWriteParamInfoGetREQ(aFnContext, aPtContext, 0) != 0) {
        return -1;
    }
    if ((aMode & ULN_PREPARE_MODE_DIRECT) != 0) {
        return 0;
    }
    if (aStmt->mAttrDeferPrepares != 0) {
        if (aFnContext->mFuncID == ULN_FID_PREPARE) {
            aStmt->mDeferredStateFunc = aFnContext->mStateFunc;
        }
        return 0;
    }
    return ulnFlushAndReadProtocol(aFnContext, aPtContext, aDbc->mConnectionTimeoutUsec) != 0 ? -1 : 0;
}

}  // namespace

int32_t ulnPrepareCore(ulnFnContext *aFnContext, ulnPtContext *aPtContext, char *aText, int32_t aLength,
                       uint32_t aMode)
{
    ulnPrepareWork sWork;
    ulnStmt       *sStmt = stmtOf(aFnContext);
    ulnDbc        *sDbc = ulnDiagFindDbc(aFnContext->mHandle.mObj);
    if (sDbc == nullptr) {
        ulnSetReturnCode(aFnContext, SQL_INVALID_HANDLE);
        return -1;
    }
    clearStatementText(sStmt);
    if (aLength == SQL_NTS) {
        aLength = (int32_t)std::strlen(aText);
    }
    const char *sText = nullptr;
    int32_t     sLength = 0;
    if (chooseText(aFnContext, sStmt, sDbc, aText, aLength, &sText, &sLength) != 0) {
        return -1;
    }
    ulnPrepareReplaceFunc sReplace = ulnPrepareReplaceMap[sDbc->mNlsNcharLiteralReplace == 1 ? 1 : 0];
    if (sendPrepare(aFnContext, aPtContext, sStmt, sReplace, &sWork, sText, sLength, aMode) != 0) {
        return -1;
    }
    bool sKeyset = false;
    if (sStmt->mIsSelect == 1 && sStmt->mCursor.mType == SQL_CURSOR_KEYSET_DRIVEN) {
        sKeyset = readProwidForm(aFnContext, aPtContext, sDbc);
        if (!sKeyset) {
            fallBackToStatic(aFnContext);
            if (sendPrepare(aFnContext, aPtContext, sStmt, sReplace, &sWork, aText, aLength, aMode) != 0) {
                return -1;
            }
        }
    }
    if (sKeyset && completeKeysetPrepare(aFnContext, aPtContext, sStmt, sReplace, &sWork.mEscape, &sWork.mCharSet,
                                         aText, aLength, aMode) != 0) {
        return -1;
    }
    if (describeAndExchange(aFnContext, aPtContext, sStmt, sDbc, aMode) != 0) {
        return -1;
    }
    // Another text replaces a deferred one. The deferred text itself stays until its
    // prepare's reply arrives: a prepare the server refuses is sent again by the next call
    // that needs the statement, which never runs a statement the server has not prepared.
    if (sStmt->mDeferredQstrLen >= 1 && aText != sStmt->mDeferredQstr) {
        sStmt->mDeferredQstrLen = 0;
        sStmt->mDeferredQstr[0] = '\0';
    }
    return 0;
}

/* ---- deferred prepare ---- */

int32_t ulnPrepareDefer(ulnFnContext *aFnContext, ulnStmt *aStmt, const char *aText, int32_t aLength, int32_t aMode)
{
    if (aLength == SQL_NTS) {
        aLength = (int32_t)std::strlen(aText);
    }
    if (ulnStmtEnsureAllocDeferredQstr(aStmt, aLength + 1) != 0) {
        (void)ulnError(aFnContext, ULN_EI_HY001_MEMORY, "ulnPrepareDefer");
        return -1;
    }
    std::memcpy(aStmt->mDeferredQstr, aText, (size_t)aLength);
    aStmt->mDeferredQstr[aLength] = '\0';
    aStmt->mDeferredQstrLen = aLength;
    aStmt->mDeferredPrepareMode = aMode;
    aStmt->mDeferredStateFunc = aFnContext->mStateFunc;
    return 0;
}

int32_t ulnPrepareDeferComplete(ulnFnContext *aFnContext, int32_t aFinalize)
{
    ulnStmt *sStmt = stmtOf(aFnContext);
    ulnDbc  *sDbc = ulnDiagFindDbc(aFnContext->mHandle.mObj);
    if (sDbc == nullptr) {
        ulnSetReturnCode(aFnContext, SQL_INVALID_HANDLE);
        return -1;
    }
    ulnPtContext *sPt = &sDbc->mPtContext;
    if (ulnPrepareCore(aFnContext, sPt, sStmt->mDeferredQstr, sStmt->mDeferredQstrLen,
                       (uint32_t)sStmt->mDeferredPrepareMode) != 0) {
        return -1;
    }
    if (aFinalize == 1) {
        // The prepare's reply is read now, on every link: an IPCDA link's finalization
        // would leave the request in the shared block for the next call, and this call
        // would answer without the statement's description.
        if (ulnFlushAndReadProtocol(aFnContext, sPt, sDbc->mConnectionTimeoutUsec) != 0 ||
            ulnFinalizeProtocolContext(aFnContext, sPt) != 0) {
            return -1;
        }
        ulnUpdateDeferredState(aFnContext, sStmt);
    }
    return 0;
}

/* ---- SQLPrepare ---- */

int16_t ulnPrepare(ulnStmt *aStmt, char *aText, int32_t aLength, char *aByName)
{
    ulnCallFrame sFrame(ULN_FID_PREPARE, aStmt, ULN_OBJ_TYPE_STMT, __func__);
    if (!sFrame.entered()) {
        return sFrame.result();
    }
    ulnFnContext &sFnContext = sFrame.mFnContext;
    uint32_t sMode = aByName != nullptr ? ULN_PREPARE_MODE_BY_NAME : 0;
    bool     sOk = false;
    do {
        if (ulnPrepCheckArgs(&sFnContext, aText, aLength) != 0) {
            break;
        }
        ulnDbc *sDbc = sFrame.dbc();
        if (sDbc == nullptr) {
            break;
        }
        ulnPtContext *sPt = &sDbc->mPtContext;
        if (ulnInitializeProtocolContext(&sFnContext, sPt) != 0) {
            break;
        }
        // From here on the statement holds no server statement it could execute until
        // this prepare's reply arrives.
        aStmt->mIsPrepared = 0;
        aStmt->mHoldsCatalogText = 0;
        if (aStmt->mAttrDeferPrepares == 1) {
            if (ulnPrepareDefer(&sFnContext, aStmt, aText, aLength, (int32_t)sMode) != 0) {
                (void)ulnFinalizeProtocolContext(&sFnContext, sPt);
                break;
            }
            sOk = true;
            break;
        }
        if (ulnPrepareCore(&sFnContext, sPt, aText, aLength, sMode) != 0) {
            (void)ulnFinalizeProtocolContext(&sFnContext, sPt);
            break;
        }
        sOk = ulnFinalizeProtocolContext(&sFnContext, sPt) == 0;
    } while (false);
    (void)sFrame.leave();
    ULN_TRACE_LOG(&sFnContext, ULN_TRACE_LOG_LEVEL_LOW, nullptr, 0, __func__,
                  sOk ? "\n [%s]" : " fail\n [%s]", aText != nullptr ? aText : "");
    return sFnContext.mSqlReturn;
}

/* ---- the PrepareResult reply ---- */

int ulnCallbackPrepareResult(cmiProtocolContext *aContext, cmiProtocol *aProtocol, void *aOwner, void *aUserContext)
{
    (void)aProtocol;
    (void)aOwner;
    ulnFnContext *sFnContext = static_cast<ulnFnContext *>(aUserContext);
    uint32_t      sId = 0;
    uint32_t      sType = 0;
    uint16_t      sParams = 0;
    uint16_t      sResultSets = 0;
    uint8_t       sSimple = 0;
    if (cmiReadUInt(aContext, &sId) != 0 || cmiReadUInt(aContext, &sType) != 0 ||
        cmiReadUShort(aContext, &sParams) != 0 || cmiReadUShort(aContext, &sResultSets) != 0) {
        return -1;
    }
    ulnDbc *sDbc = ulnDiagFindDbc(sFnContext->mHandle.mObj);
    if (sDbc != nullptr && sDbc->mCmiLinkImpl == CMN_LINK_IMPL_IPCDA && cmiReadUChar(aContext, &sSimple) != 0) {
        return -1;
    }
    if (sFnContext->mHandle.mObj->mType != ULN_OBJ_TYPE_STMT) {
        (void)ulnError(sFnContext, ULN_EI_HY013_MEMORY, "CallbackPrepareResult, Object is not a STMT handle.");
        return 0;
    }
    if (sId == 0) {
        // 0 means "not prepared yet": a statement known by it would take any later reply
        // as its own.
        return ulnReplyRefuse(sFnContext, "The server named no statement in its prepare reply.");
    }
    ulnStmt *sStmt = sFnContext->mHandle.mStmt;
    if (sParams > sStmt->mPrepareTextLength) {
        // More parameters than the text has bytes cannot be its markers: the reply
        // belongs to no statement this driver prepared.
        return ulnReplyRefuse(sFnContext, "The server counted more parameters than the statement's text can hold.");
    }
    ulnStmtFreeAllResult(sStmt);
    sStmt->mCurrentResultSetNumber = 0;
    sStmt->mIsPrepared = 1;
    // A deferred text is prepared now. Its bytes stay: the core that sent it may still be
    // reading them (the keyset query of a keyset-driven cursor).
    sStmt->mDeferredQstrLen = 0;
    ulnStmtStoreId(&sStmt->mStatementID, sId);
    sStmt->mStatementType = sType;
    sStmt->mParamCountUncertain = 0;
    if (sStmt->mParamCount != sParams) {
        // The parameters the next execution sends follow the server's count.
        sStmt->mParamCount = sParams;
        (void)ulnBindAdjustStmtInfo(sStmt);
    }
    sStmt->mResultSetCount = sResultSets;
    sStmt->mResultKind = sResultSets == 0 ? ULN_STMT_RESULT_KIND_NONE : ULN_STMT_RESULT_KIND_RESULTSET;
    if (sSimple != 0) {
        sStmt->mIsSimpleQuery = 1;
    }
    // The prepare's own move to a prepared state, unless the execution that sent it has
    // already taken the statement further: stopped for data at execution, a connection
    // that defers its protocol reads the reply in the call that gives the data.
    const int16_t sState = ULN_OBJ_GET_STATE(sStmt);
    const bool    sWaitsForData = sState >= ULN_S_S8 && sState <= ULN_S_S10;
    // The move follows the prepare's own outcome, a success: a row of the execution the
    // driver refused before this reply came fails the execution, not the prepare.
    if (sStmt->mAttrDeferPrepares == 1 && sStmt->mDeferredStateFunc != nullptr && !sWaitsForData) {
        uint32_t sWhere = sFnContext->mWhere;
        int16_t  sReturn = sFnContext->mSqlReturn;
        sFnContext->mWhere = ULN_STATE_EXIT_POINT;
        sFnContext->mSqlReturn = SQL_SUCCESS;
        (void)sStmt->mDeferredStateFunc(sFnContext);
        sFnContext->mSqlReturn = sReturn;
        sFnContext->mWhere = sWhere;
    }
    return 0;
}

/* ---- SQLPrepare's state functions (at exit only) ---- */

// S1: prepared on success; a failure stays in S1.
int32_t ulnSFID_43(ulnFnContext *aFnContext) { return preparedState(aFnContext, true); }
// S2, S3: a failed re-prepare leaves no statement to execute, so it goes back to S1.
int32_t ulnSFID_44(ulnFnContext *aFnContext) { return preparedState(aFnContext, false); }
// S4: failure S1.
int32_t ulnSFID_45(ulnFnContext *aFnContext) { return preparedState(aFnContext, true); }
