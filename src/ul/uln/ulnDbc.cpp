// The connection handle: creation, initial values, destruction, lists and client ids.
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnProperty.h"

#include "core/vqe/vqe.h"
#include "core/vqp/vqp.h"
#include "ul/ulu/ulu.h"
#include "cm/cmt/cmt.h"
#include "ul/uln/ulnDesc.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnEnv.h"
#include "ul/uln/ulnExecute.h"
#include "ul/uln/ulnHandle.h"
#include "ul/uln/ulnNeighbours.h"
#include "ul/uln/ulnStmt.h"

#include <atomic>
#include <cstring>

#define ULN_DBC_CHUNK_SIZE   32768
#define ULN_DBC_MAX_SP       20
#define ULN_DBC_INIT_CHUNKS  1

namespace {

// The first character of an environment variable, 0 when unset.
bool envFirst(const char *aName, char *aFirst)
{
    char *sValue = nullptr;
    // Unset returns false and leaves *aFirst as it was, while a variable set to empty text returns
    // true with a zero character. Callers must test the result before they look at the character.
    if (vqpEnvGet(aName, &sValue) != VQP_RC_SUCCESS || sValue == nullptr) {
        return false;
    }
    *aFirst = sValue[0];
    return true;
}

// ZEPHALON_SOCK_RCVBUF_BLOCK_RATIO within the attribute's range, else the default.
uint32_t readRcvBufBlockRatio(void)
{
    const ulnConnAttribute &sRow = gUlnConnAttrTable[ULN_CONN_ATTR_SOCK_RCVBUF_BLOCK_RATIO];
    char *sValue = nullptr;
    // A variable set to empty text counts as unset.
    if (vqpEnvGet("ZEPHALON_SOCK_RCVBUF_BLOCK_RATIO", &sValue) != VQP_RC_SUCCESS || sValue == nullptr ||
        sValue[0] == 0) {
        return static_cast<uint32_t>(sRow.mDefValue);
    }
    size_t sLength = vqpCStrLen(sValue, VQP_PATH_MAX);
    int32_t sSign = 1;
    uint64_t sMagnitude = 0;
    const char *sEnd = nullptr;
    // The whole text must be a number: "12x" stops the conversion at the x, short of the end, and
    // gives the default.
    if (vqpCStrToInt64(sValue, sLength, &sSign, &sMagnitude, 10, &sEnd) != VQP_RC_SUCCESS || sEnd == sValue ||
        sEnd != sValue + sLength) {
        return static_cast<uint32_t>(sRow.mDefValue);
    }
    // Sign and magnitude come back separately, so a negative number has to be turned away here:
    // "-3" gives the default, "-0" passes as 0.
    if (sSign < 0 && sMagnitude != 0) {
        return static_cast<uint32_t>(sRow.mDefValue);
    }
    // The comparison is made in 64 bits before the value is narrowed, so a huge number cannot wrap
    // round into the range. Too large a value falls back to the default; it is not cut down to the
    // maximum.
    if (sMagnitude > static_cast<uint64_t>(sRow.mMaxValue)) {
        return static_cast<uint32_t>(sRow.mDefValue);
    }
    return static_cast<uint32_t>(sMagnitude);
}

// ZEPHALON_NLS_USE (at most 127 characters, upper-cased) or the default name, and its
// language module; -1 when no module has that name.
int32_t setClientCharset(ulnDbc *aDbc)
{
    char sName[ULN_DBC_NLS_USE_MAX + 1];
    char *sValue = nullptr;
    if (vqpEnvGet("ZEPHALON_NLS_USE", &sValue) != VQP_RC_SUCCESS || sValue == nullptr || sValue[0] == 0) {
        sValue = const_cast<char *>(ULN_DBC_DEFAULT_NLS);
    }
    (void)vqpSnprintf(sName, sizeof(sName), "%s", sValue);
    // The upper-casing works on the local copy, so the process environment keeps its own text.
    for (char *p = sName; *p != 0; p++) {
        *p = static_cast<char>(vqpCharToUpper(static_cast<unsigned char>(*p)));
    }
    int32_t sLength = static_cast<int32_t>(std::strlen(sName));
    // The name is stored before the module is looked up. With an unknown name the call fails, but
    // mNlsUse holds that name and mClientLangModule is null.
    if (ulnDbcSetStringAttr(&aDbc->mNlsUse, sName, sLength) != 0) {
        return -1;
    }
    if (mtlModuleByName(&aDbc->mClientLangModule, sName, static_cast<uint32_t>(sLength)) != 0) {
        aDbc->mClientLangModule = nullptr;
        return -1;
    }
    return 0;
}

// One pass over the sequence map from mNextCIDSeq; -1 when every number is in use.
int32_t findFreeCIDSeq(ulnDbc *aDbc, uint32_t *aSeq)
{
    // The search wraps at the end of the map: starting at 65534 with 65534 and 65535 in use, it
    // tries 65534, 65535 and then 0.
    uint32_t sSeq = aDbc->mNextCIDSeq % ULN_DBC_MAX_STMT;
    for (uint32_t i = 0; i < ULN_DBC_MAX_STMT; i++) {
        if (ulnDbcCheckUsingCIDSeq(aDbc, sSeq) != VQP_TRUE) {
            *aSeq = sSeq;
            return 0;
        }
        sSeq = (sSeq + 1) % ULN_DBC_MAX_STMT;
    }
    return -1;
}

// The client id for a new statement, marking its sequence number used.
int32_t takeStmtCID(ulnDbc *aDbc, uint32_t *aCID)
{
    // Without a session every statement gets id 0 and shares bit 0 of the map.
    // ulnDbcCloseAllStatement hands out distinct ids once there is a session.
    if (aDbc->mSessionID == 0) {
        ulnDbcSetUsingCIDSeq(aDbc, 0);
        *aCID = 0;
        return 0;
    }
    uint32_t sSeq = 0;
    if (findFreeCIDSeq(aDbc, &sSeq) != 0) {
        return -1;
    }
    ulnDbcSetUsingCIDSeq(aDbc, sSeq);
    // The next search starts just past this number, so a number given back is not taken again
    // until the search comes round to it. The id holds the session in its upper half and the
    // number in its lower: session 5 and number 3 give 5 * 65536 + 3 = 327683.
    aDbc->mNextCIDSeq = (sSeq + 1) % ULN_DBC_MAX_STMT;
    *aCID = (aDbc->mSessionID << 16) | sSeq;
    return 0;
}

}  // namespace

// Makes the handle's record through the shared handle creator and sets the few fields that
// ulnDbcInitialize leaves alone, the XA fields and the communication block. It therefore has to
// run first, with ulnDbcInitialize after it.
int32_t ulnDbcCreate(ulnDbc **aDbc)
{
    const ulnOwnedHandleShape sShape = {
        .mChunkSize = ULN_DBC_CHUNK_SIZE,
        .mMaxSP = ULN_DBC_MAX_SP,
        .mInitialChunks = ULN_DBC_INIT_CHUNKS,
        .mRecordSize = sizeof(ulnDbc),
        .mType = ULN_OBJ_TYPE_DBC,
        .mState = ULN_S_C2,
        .mDiagOwnPool = VQP_FALSE,
    };
    ulnObject *sObject = nullptr;
    if (ulnOwnedHandleCreate(&sShape, &sObject) != 0) {
        return -1;
    }
    // The cast holds because mObj is the first member of ulnDbc and the shape asked for a record
    // of the full ulnDbc size.
    ulnDbc *sDbc = reinterpret_cast<ulnDbc *>(sObject);
    (void)cmiMakeCmBlockNull(&sDbc->mPtContext.mCmiPtContext);
    sDbc->mXaConnection = nullptr;
    sDbc->mXaEnlisted = 0;
    sDbc->mXaAliasNext = nullptr;
    sDbc->mXaName = nullptr;
    *aDbc = sDbc;
    return 0;
}

// Gives the fields their starting values by plain assignment and frees nothing, so it is meant for
// a handle that owns no texts, link or statements yet. The result is that of the last step, the
// client character set.
int32_t ulnDbcInitialize(ulnDbc *aDbc)
{
    const ulnConnAttribute *sTable = gUlnConnAttrTable;

    aDbc->mParentEnv = nullptr;
    aDbc->mLink = nullptr;
    aDbc->mIsConnected = 0;
    aDbc->mPortNumber = 0;
    std::memset(aDbc->mUnixdomainFilepath, 0, sizeof(aDbc->mUnixdomainFilepath));
    std::memset(aDbc->mIpcFilepath, 0, sizeof(aDbc->mIpcFilepath));
    std::memset(aDbc->mIPCDAFilepath, 0, sizeof(aDbc->mIPCDAFilepath));
    aDbc->mIPCDASleepTime = 0;
    aDbc->mIPCDAExpireCount = 0;
    aDbc->mDsn = nullptr;
    aDbc->mConnType = ULN_CONNTYPE_NONE;
    // No transport is chosen yet; ulnDbcSetCmiLinkImpl has to pick one before ulnDbcAllocNewLink
    // may run.
    ulnDbcInitCmiLinkImpl(aDbc);
    aDbc->mServerName = nullptr;
    aDbc->mUserName = nullptr;
    aDbc->mPassword = nullptr;
    aDbc->mDateFormat = nullptr;
    aDbc->mServerVersion = nullptr;
    aDbc->mAppInfo = nullptr;
    aDbc->mNlsUse = nullptr;
    aDbc->mNlsCharacterSet = nullptr;
    aDbc->mNlsNcharCharacterSet = nullptr;
    aDbc->mDatabaseLangModule = nullptr;
    aDbc->mNationalLangModule = nullptr;
    aDbc->mWcharLangModule = nullptr;
    aDbc->mClientLangModule = nullptr;
    aDbc->mPrivilege = 0;
    // The list head carries no statement, hence the null data. Walks of the list start at its
    // mNext and end when they are back at the head.
    cmtListInitNode(&aDbc->mStmtList, nullptr);
    aDbc->mStmtCount = 0;
    aDbc->mBusyStmtCount.store(0, std::memory_order_relaxed);
    cmtListInitNode(&aDbc->mDescList, nullptr);
    aDbc->mDescCount = 0;
    aDbc->mConnectionPooling = ULN_DBC_UNSET_BYTE;
    aDbc->mDisconnectBehavior = 1;
    aDbc->mAsyncEnable = 0;
    aDbc->mAccessMode = 0;
    aDbc->mAutoIPD = 0;
    aDbc->mLoginTimeout = static_cast<uint32_t>(sTable[ULN_CONN_ATTR_LOGIN_TIMEOUT].mDefValue);
    // Goes through the setter so that the microsecond field derived from the seconds is set as
    // well: 0 means no limit.
    ulnDbcSetConnectionTimeout(aDbc, 0);
    aDbc->mCurrentCatalog = nullptr;
    aDbc->mOdbcCursors = 2;
    aDbc->mPacketSize = 8192;
    aDbc->mQuietMode = nullptr;
    aDbc->mTrace = 0;
    aDbc->mTraceFile = nullptr;
    aDbc->mTranslateLib = nullptr;
    aDbc->mTranslateOption = 0;
    aDbc->mFetchAheadRows = 0;
    aDbc->mLongDataCompat = 0;
    aDbc->mAnsiApp = 1;
    aDbc->mMessageCallback = nullptr;
    aDbc->mAlternateServers = nullptr;
    aDbc->mLoadBalance = static_cast<uint8_t>(sTable[ULN_CONN_ATTR_LOAD_BALANCE].mDefValue);
    aDbc->mConnectionRetryCount = static_cast<uint32_t>(sTable[ULN_CONN_ATTR_CONNECTION_RETRY_COUNT].mDefValue);
    aDbc->mConnectionRetryDelay = static_cast<uint32_t>(sTable[ULN_CONN_ATTR_CONNECTION_RETRY_DELAY].mDefValue);
    aDbc->mSessionFailover = static_cast<uint8_t>(sTable[ULN_CONN_ATTR_SESSION_FAILOVER].mDefValue);
    ulnFailoverInitialize(aDbc);
    aDbc->mPreferIPv6 = 0;
    aDbc->mTraceLog = static_cast<uint32_t>(sTable[ULN_CONN_ATTR_TRACELOG].mDefValue);
    aDbc->mSessionID = 0;
    aDbc->mNextCIDSeq = 0;
    // With no session and an empty map, the first statements added all get client id 0.
    ulnDbcInitUsingCIDSeq(aDbc);
    aDbc->mTimeZone = nullptr;
    aDbc->mDeferPrepares = ULN_DBC_UNSET_BYTE;
    aDbc->mOdbcCompatibility = static_cast<uint32_t>(sTable[ULN_CONN_ATTR_ODBC_COMPATIBILITY].mDefValue);
    aDbc->mForceUnlock = static_cast<uint32_t>(sTable[ULN_CONN_ATTR_FORCE_UNLOCK].mDefValue);
    ulnConnAttrArrInit(&aDbc->mConnAttrOff);
    aDbc->mSslCa = nullptr;
    aDbc->mSslCaPath = nullptr;
    aDbc->mSslCert = nullptr;
    aDbc->mSslKey = nullptr;
    aDbc->mSslVerify = ULN_DBC_UNSET_BYTE;
    aDbc->mSslCipher = nullptr;
    aDbc->mAsyncPrefetchStmt = nullptr;
    aDbc->mSockBindAddr = nullptr;
    aDbc->mPdoDeferProtocols = 0;
    aDbc->mGiveUpJournal = nullptr;
    aDbc->mTransaction = 1;
    aDbc->mIBLatency = 0;
    aDbc->mIBConChkSpin = 0;
    // The session properties' fields start unset, as their table says.
    ulnPropertyInitFields(aDbc);
    ulnShardDbcContextInitialize(aDbc);

    // The environment, read once per connection handle.
    char sFirst = 0;
    // Off unless the text begins with '1'; unset and empty both mean off.
    aDbc->mNlsNcharLiteralReplace =
        (envFirst("ZEPHALON_NLS_NCHAR_LITERAL_REPLACE", &sFirst) && sFirst == '1') ? 1 : 0;
    // The other way round from the flag above: on unless the text begins with '0', so unset and
    // empty both mean on.
    aDbc->mNlsCharacterSetValidation =
        (envFirst("ZEPHALON_NLS_CHARACTERSET_VALIDATION", &sFirst) && sFirst == '0') ? 0 : 1;
    aDbc->mSockRcvBufBlockRatio = readRcvBufBlockRatio();
    // Has to come after mNlsUse was set to null, because storing the name first frees whatever the
    // field points to.
    return setClientCharset(aDbc);
}

// Releases what the handle owns first and the record itself last. When it returns -1 the record is
// still allocated, but its texts are already wiped and null.
int32_t ulnDbcDestroy(ulnDbc *aDbc)
{
    VQE_ASSERT(aDbc->mObj.mType == ULN_OBJ_TYPE_DBC);
    // Addresses of the fields, not their values, so that the loop can set each one to null. A new
    // text field owned by the handle needs an entry here, or its memory is lost with the handle.
    char **sTexts[] = {
        &aDbc->mNlsUse,         &aDbc->mAppInfo,          &aDbc->mDsn,              &aDbc->mUserName,
        &aDbc->mPassword,       &aDbc->mDateFormat,       &aDbc->mServerVersion,    &aDbc->mServerName,
        &aDbc->mCurrentCatalog, &aDbc->mNlsCharacterSet,  &aDbc->mNlsNcharCharacterSet, &aDbc->mTraceFile,
        &aDbc->mTranslateLib,   &aDbc->mAlternateServers, &aDbc->mTimeZone,         &aDbc->mSslCa,
        &aDbc->mSslCaPath,      &aDbc->mSslCert,          &aDbc->mSslKey,           &aDbc->mSslCipher,
        &aDbc->mXaName,         &aDbc->mSockBindAddr,
    };
    for (char **sText : sTexts) {
        ulnDbcFreeText(sText);
    }
    // An enlisted handle is linked into the XA record's chain, so it has to leave that chain while
    // its memory still exists.
    ulxConnUnenlist(aDbc);
    ulnFailoverFinalize(aDbc);
    ulnConnAttrArrFinal(&aDbc->mConnAttrOff);
    if (aDbc->mLink != nullptr && ulnDbcFreeLink(aDbc) != 0) {
        return -1;
    }
    // Needed for a handle without a link; where ulnDbcFreeLink has just run, this is a second
    // release of the same context.
    ulnPtContextRelease(&aDbc->mPtContext);
    ulnExecGiveUpRelease(aDbc);
    if (ulnDestroyDiagHeader(&aDbc->mObj.mDiagHeader, 0) != 0) {
        return -1;
    }
    // Comes last because every step above reads fields inside the record.
    ulnOwnedHandleRelease(&aDbc->mObj);
    return 0;
}

// Takes the client id first, so a failure leaves the list, the counts and the statement untouched.
int32_t ulnDbcAddStmt(ulnDbc *aDbc, ulnStmt *aStmt)
{
    uint32_t sCID = 0;
    if (takeStmtCID(aDbc, &sCID) != 0) {
        return -1;  // every sequence number is in use
    }
    ulnHandleAddChild(&aDbc->mStmtList, &aDbc->mStmtCount, &aStmt->mObj);
    aStmt->mObj.mBusyTally = &aDbc->mBusyStmtCount;
    // State changes keep the count only once mBusyTally is set. A statement that arrives already
    // busy made its change before that, so it is counted here.
    if (ulnObjectIsBusyState(aStmt->mObj.mState)) {
        aDbc->mBusyStmtCount.fetch_add(1, std::memory_order_relaxed);
    }
    aStmt->mParentDbc = aDbc;
    ulnStmtStoreId(&aStmt->mStmtCID, sCID);
    return 0;
}

int32_t ulnDbcRemoveStmt(ulnDbc *aDbc, ulnStmt *aStmt)
{
    // A statement that cannot be unlinked ends the call before the busy count or the id map is
    // touched.
    if (ulnHandleRemoveChild(&aDbc->mStmtList, &aDbc->mStmtCount, &aStmt->mObj) != 0) {
        return -1;
    }
    // Takes back the share of a busy statement. This must happen before the pointer is cleared,
    // since the count is reached through it.
    if (aStmt->mObj.mBusyTally != nullptr && ulnObjectIsBusyState(aStmt->mObj.mState)) {
        aStmt->mObj.mBusyTally->fetch_sub(1, std::memory_order_relaxed);
    }
    aStmt->mObj.mBusyTally = nullptr;
    // The low 16 bits of the id are its sequence number: 327683 gives 3, whose bit is cleared so
    // that a later statement may use it.
    ulnDbcClearUsingCIDSeq(aDbc, aStmt->mStmtCID & 0xFFFFu);
    // The protocol context and the give-up journal are both told that the statement is leaving the
    // connection.
    ulnPtContextForgetStatement(&aDbc->mPtContext, aStmt);
    ulnExecGiveUpForgetStatement(aDbc, aStmt);
    return 0;
}

uint32_t ulnDbcGetStmtCount(ulnDbc *aDbc)
{
    return aDbc->mStmtCount;
}

int32_t ulnDbcCheckStmtLimit(ulnFnContext *aFnContext, ulnDbc *aDbc)
{
    // The count is read before the new statement is added: with 65,534 held one more may come,
    // with 65,535 the call is refused.
    if (aDbc->mStmtCount < ULN_DBC_STMT_LIMIT) {
        return 0;
    }
    (void)ulnError(aFnContext, ULN_EI_HY000_TOO_MANY_STMTS);
    return -1;
}

// A descriptor needs no client id and no busy count. Its parent is kept as a general object
// because it may also be a statement; dbcOfContext tells the two apart by type.
int32_t ulnDbcAddDesc(ulnDbc *aDbc, ulnDesc *aDesc)
{
    ulnHandleAddChild(&aDbc->mDescList, &aDbc->mDescCount, &aDesc->mObj);
    aDesc->mParentObject = &aDbc->mObj;
    return 0;
}

int32_t ulnDbcRemoveDesc(ulnDbc *aDbc, ulnDesc *aDesc)
{
    return ulnHandleRemoveChild(&aDbc->mDescList, &aDbc->mDescCount, &aDesc->mObj);
}

uint32_t ulnDbcGetDescCount(ulnDbc *aDbc)
{
    return aDbc->mDescCount;
}

// Neither closes nor frees a statement. It makes those on the list fit for a new session: each
// loses its prepared mark and its server id and gets a new client id. Call it only with a session
// in place, since the handle is marked connected at the end.
int32_t ulnDbcCloseAllStatement(ulnDbc *aDbc)
{
    int32_t sResult = 0;
    aDbc->mIsConnected = 0;
    // Every number is given out afresh, so the whole map is emptied. mNextCIDSeq is not reset: if
    // it stands at 10, three statements get 10, 11 and 12.
    ulnDbcInitUsingCIDSeq(aDbc);
    for (vqlListNode *sNode = aDbc->mStmtList.mNext; sNode != &aDbc->mStmtList; sNode = sNode->mNext) {
        ulnStmt *sStmt = static_cast<ulnStmt *>(sNode->mData);
        // The new session knows none of the old server statements.
        sStmt->mIsPrepared = 0;
        ulnStmtStoreId(&sStmt->mStatementID, 0);
        uint32_t sCID = 0;
        if (takeStmtCID(aDbc, &sCID) != 0) {
            sResult = -1;  // cannot happen with at most 65,535 statements
            // The remaining statements are still handled; the failure shows only in the result.
            continue;
        }
        ulnStmtStoreId(&sStmt->mStmtCID, sCID);
    }
    aDbc->mIsConnected = 1;
    return sResult;
}

// Replaces the link: the old one is freed first, so when making the new one fails the connection
// is left without any, and mLink is null.
int32_t ulnDbcAllocNewLink(ulnDbc *aDbc)
{
    if (aDbc->mLink != nullptr && ulnDbcFreeLink(aDbc) != 0) {
        return -1;
    }
    VQE_ASSERT(aDbc->mCmiLinkImpl != CMI_LINK_IMPL_INVALID);
    cmiLink *sLink = nullptr;
    if (cmiAllocLink(&sLink, CMN_LINK_TYPE_PEER_CLIENT, static_cast<int32_t>(aDbc->mCmiLinkImpl)) != 0) {
        return -1;
    }
    // The block is built on the new link. If that fails, the link is freed on the spot, because
    // mLink does not point to it yet and nothing else would release it.
    if (cmiAllocCmBlock(&aDbc->mPtContext.mCmiPtContext, CMP_MODULE_DB, sLink, aDbc) != 0) {
        (void)cmiFreeLink(sLink);
        return -1;
    }
    // Set only when both link and block exist. ulnDbcFreeLink relies on this: a link that is not
    // null has a block to free.
    aDbc->mLink = sLink;
    // Nothing awaits a reply on a new link, and the transaction of the old one is gone.
    ulnPtContextAwaitNothing(&aDbc->mPtContext);
    ulnExecGiveUpTransactionEnded(aDbc);
    // An IPCDA link waits on its message queue as long as the client properties allow.
    if (aDbc->mCmiLinkImpl == CMN_LINK_IMPL_IPCDA && aDbc->mParentEnv != nullptr) {
        // The cast down to the IPCDA link type holds only for that transport, which the condition
        // has just checked.
        static_cast<cmnLinkPeerIPCDA *>(static_cast<cmnLink *>(sLink))->mMessageQTimeout =
            aDbc->mParentEnv->mProperties.mIPCDAMessageQTimeout;
    }
    return 0;
}

// Does nothing without a link, so callers may use it at any time. The communication block goes
// before the link it was built on, and mLink becomes null only when both are freed.
int32_t ulnDbcFreeLink(ulnDbc *aDbc)
{
    if (aDbc->mLink == nullptr) {
        return 0;
    }
    if (cmiFreeCmBlock(&aDbc->mPtContext.mCmiPtContext) != 0) {
        return -1;
    }
    if (cmiFreeLink(aDbc->mLink) != 0) {
        return -1;
    }
    aDbc->mLink = nullptr;
    ulnPtContextRelease(&aDbc->mPtContext);
    return 0;
}

int32_t ulnDbcSetCmiLinkImpl(ulnDbc *aDbc, uint32_t aImpl)
{
    // An unsupported transport is refused and the earlier choice stays. An accepted one takes
    // effect with the next ulnDbcAllocNewLink; a link already open is not changed.
    if (cmiIsSupportedLinkImpl(static_cast<int32_t>(aImpl)) != VQP_TRUE) {
        return -1;
    }
    aDbc->mCmiLinkImpl = aImpl;
    return 0;
}

uint32_t ulnDbcGetCmiLinkImpl(ulnDbc *aDbc)
{
    return aDbc->mCmiLinkImpl;
}

void ulnDbcInitCmiLinkImpl(ulnDbc *aDbc)
{
    aDbc->mCmiLinkImpl = CMI_LINK_IMPL_INVALID;
    // The connect arguments are cleared along with the choice, so none prepared for an earlier
    // transport remain.
    std::memset(&aDbc->mConnectArg, 0, sizeof(aDbc->mConnectArg));
}

void ulnDbcFreeText(char **aField)
{
    if (*aField != nullptr) {
        // explicit_bzero is used because a plain memset just before a free may be optimised away.
        // The length comes from the terminator, so each text must have one.
        explicit_bzero(*aField, std::strlen(*aField));
    }
    vqpMemFree(*aField);
    *aField = nullptr;
}

int32_t ulnDbcSetStringAttr(char **aField, const char *aText, int32_t aLength)
{
    // A negative length, such as ODBC's SQL_NTS (-3), is an error and leaves the field alone;
    // callers must work out the real length first.
    if (aLength < 0) {
        return -1;
    }
    // An empty or null text clears the field, so a stored text is never empty by its length alone.
    if (aLength == 0 || aText == nullptr) {
        ulnDbcFreeText(aField);
        return 0;
    }
    void *sCopy = nullptr;
    // The copy is made before the old text is freed. When memory runs out the old value stays, and
    // aText may even point into the field's present text. Widening the length before adding 1
    // keeps the largest length from overflowing.
    if (vqpMemAlloc(&sCopy, static_cast<size_t>(aLength) + 1) != VQP_RC_SUCCESS) {
        return -1;
    }
    char *sText = static_cast<char *>(sCopy);
    int32_t i = 0;
    // Stops at a terminator inside the given length: "abc" followed by a zero and more text,
    // passed with length 7, is stored as "abc".
    for (; i < aLength && aText[i] != 0; i++) {
        sText[i] = aText[i];
    }
    sText[i] = 0;
    ulnDbcFreeText(aField);
    *aField = sText;
    return 0;
}

// Gives the field a zeroed buffer for aLength characters and a terminator, for the caller to fill.
// Unlike ulnDbcSetStringAttr it drops the old text first, so a failure leaves the field null; so
// does a length of 0 or less, which still returns 0.
int32_t ulnDbcAttrMem(char **aField, int32_t aLength)
{
    ulnDbcFreeText(aField);
    if (aLength <= 0) {
        return 0;
    }
    void *sMem = nullptr;
    if (vqpMemCalloc(&sMem, static_cast<size_t>(aLength) + 1, 1) != VQP_RC_SUCCESS) {
        return -1;
    }
    *aField = static_cast<char *>(sMem);
    return 0;
}

void ulnDbcSetConnectionTimeout(ulnDbc *aDbc, uint32_t aSeconds)
{
    aDbc->mConnectionTimeout = aSeconds;
    // Zero seconds means waiting without limit, kept as the largest 64-bit value. The seconds are
    // widened before multiplying, since 5000 seconds are 5,000,000,000 microseconds, more than 32
    // bits hold.
    aDbc->mConnectionTimeoutUsec =
        aSeconds == 0 ? INT64_MAX : static_cast<int64_t>(aSeconds) * INT64_C(1000000);
}

// The SSL setters only store a copy by the rules of ulnDbcSetStringAttr; an open link is not
// touched.
int32_t ulnDbcSetSslCa(ulnDbc *aDbc, const char *aText, int32_t aLength)
{
    return ulnDbcSetStringAttr(&aDbc->mSslCa, aText, aLength);
}
int32_t ulnDbcSetSslCaPath(ulnDbc *aDbc, const char *aText, int32_t aLength)
{
    return ulnDbcSetStringAttr(&aDbc->mSslCaPath, aText, aLength);
}
int32_t ulnDbcSetSslCert(ulnDbc *aDbc, const char *aText, int32_t aLength)
{
    return ulnDbcSetStringAttr(&aDbc->mSslCert, aText, aLength);
}
int32_t ulnDbcSetSslKey(ulnDbc *aDbc, const char *aText, int32_t aLength)
{
    return ulnDbcSetStringAttr(&aDbc->mSslKey, aText, aLength);
}
int32_t ulnDbcSetSslCipher(ulnDbc *aDbc, const char *aText, int32_t aLength)
{
    return ulnDbcSetStringAttr(&aDbc->mSslCipher, aText, aLength);
}
// These getters hand out the handle's own text, not a copy. The pointer is good until the field is
// set again or the handle is destroyed, and is null while nothing is set.
const char *ulnDbcGetSslCa(ulnDbc *aDbc) { return aDbc->mSslCa; }
const char *ulnDbcGetSslCaPath(ulnDbc *aDbc) { return aDbc->mSslCaPath; }
const char *ulnDbcGetSslCert(ulnDbc *aDbc) { return aDbc->mSslCert; }
const char *ulnDbcGetSslKey(ulnDbc *aDbc) { return aDbc->mSslKey; }
const char *ulnDbcGetSslCipher(ulnDbc *aDbc) { return aDbc->mSslCipher; }
uint8_t ulnDbcGetSslVerify(ulnDbc *aDbc) { return aDbc->mSslVerify; }

namespace {

// The connection of the call's handle: a statement's or descriptor's parent connection
// (a descriptor's parent may be a statement). Any other kind: SQL_INVALID_HANDLE.
ulnDbc *dbcOfContext(ulnFnContext *aFnContext)
{
    ulnObject *sObj = aFnContext->mHandle.mObj;
    // The object's type decides which member of mHandle may be read.
    switch (ULN_OBJ_GET_TYPE(sObj)) {
    case ULN_OBJ_TYPE_DBC:
        return aFnContext->mHandle.mDbc;
    case ULN_OBJ_TYPE_STMT:
        return aFnContext->mHandle.mStmt->mParentDbc;
    case ULN_OBJ_TYPE_DESC: {
        // A descriptor without a parent, or with one of another type, falls through to
        // SQL_INVALID_HANDLE.
        ulnObject *sParent = aFnContext->mHandle.mDesc->mParentObject;
        if (sParent != nullptr && ULN_OBJ_GET_TYPE(sParent) == ULN_OBJ_TYPE_STMT) {
            return reinterpret_cast<ulnStmt *>(sParent)->mParentDbc;
        }
        if (sParent != nullptr && ULN_OBJ_GET_TYPE(sParent) == ULN_OBJ_TYPE_DBC) {
            return reinterpret_cast<ulnDbc *>(sParent);
        }
        break;
    }
    default:
        break;
    }
    // The return code is already set here, so callers only have to stop with -1.
    aFnContext->mSqlReturn = SQL_INVALID_HANDLE;
    return nullptr;
}

int32_t applyRcvBufBlockRatio(ulnFnContext *aFnContext, ulnDbc *aDbc, uint32_t aRatio)
{
    // Ratio 0 asks for the default of 65,536 bytes, and 4 for 4 * 32,768 = 131,072. The size has
    // to fit a signed 32-bit number, so the ratio must not exceed 65,535.
    int32_t sSize = aRatio == 0 ? ULN_DBC_RCVBUF_DEFAULT_SIZE
                                : static_cast<int32_t>(aRatio * ULN_DBC_RCVBUF_BLOCK_SIZE);
    if (cmiSetLinkRcvBufSize(aDbc->mLink, sSize) != 0) {
        (void)ulnErrHandleCmError(aFnContext, &aDbc->mPtContext);
        return -1;
    }
    return 0;
}

}  // namespace

// Changes the buffer of the present link only and leaves mSockRcvBufBlockRatio as it is; the
// function below also stores the value.
int32_t ulnDbcSetSockRcvBufBlockRatio(ulnFnContext *aFnContext, uint32_t aRatio)
{
    ulnDbc *sDbc = dbcOfContext(aFnContext);
    if (sDbc == nullptr) {
        return -1;
    }
    return applyRcvBufBlockRatio(aFnContext, sDbc, aRatio);
}

int32_t ulnDbcSetAttrSockRcvBufBlockRatio(ulnFnContext *aFnContext, uint32_t aRatio)
{
    ulnDbc *sDbc = dbcOfContext(aFnContext);
    if (sDbc == nullptr) {
        return -1;
    }
    // The link is touched only when connected and while auto-tuning does not govern the buffer.
    // Otherwise the ratio is just stored. If the link refuses the size, the old ratio stays.
    if (sDbc->mIsConnected == 1 && ulnFetchIsAutoTunedSockRcvBuf(sDbc) != VQP_TRUE &&
        applyRcvBufBlockRatio(aFnContext, sDbc, aRatio) != 0) {
        return -1;
    }
    sDbc->mSockRcvBufBlockRatio = aRatio;
    return 0;
}

ulnDbc *ulnDbcSwitch(ulnDbc *aDbc)
{
    return ulxConnSwitchDbc(aDbc);
}

vqp_bool_t ulnDbcIsXaEnlisted(ulnDbc *aDbc)
{
    // The field is changed under the XA list's mutex, which this reader does not take, so it is
    // loaded atomically.
    return std::atomic_ref<uint8_t>(aDbc->mXaEnlisted).load(std::memory_order_acquire) == 1 ? VQP_TRUE : VQP_FALSE;
}

// An enlisted handle's fields change under the XA list's mutex, so they are read whole;
// a handle the XA open made keeps its record until the XA close frees the handle.
vqp_bool_t ulnIsXaConnection(ulnDbc *aDbc)
{
    // An enlisted handle also has a record, but one that belongs to another connection, so it does
    // not count as an XA connection itself.
    if (ulnDbcIsXaEnlisted(aDbc) == VQP_TRUE) {
        return VQP_FALSE;
    }
    ulxXaConnection *sRecord = std::atomic_ref<ulxXaConnection *>(aDbc->mXaConnection).load(std::memory_order_acquire);
    return (sRecord != nullptr && ulxConnGetDbc(sRecord) == aDbc) ? VQP_TRUE : VQP_FALSE;
}

vqp_bool_t ulnIsXaActive(ulnDbc *aDbc)
{
    // The status is asked for only after the first test has shown that there is a record and that
    // it is this handle's own.
    return (ulnIsXaConnection(aDbc) == VQP_TRUE && ulxConnGetStatus(aDbc->mXaConnection) == ULX_CONN_ACTIVE)
               ? VQP_TRUE
               : VQP_FALSE;
}

void ulnDbcSetPortNumber(ulnDbc *aDbc, uint32_t aPort) { aDbc->mPortNumber = aPort; }
uint32_t ulnDbcGetPortNumber(ulnDbc *aDbc) { return aDbc->mPortNumber; }
void ulnDbcSetConnType(ulnDbc *aDbc, uint32_t aConnType) { aDbc->mConnType = aConnType; }
uint32_t ulnDbcGetConnType(ulnDbc *aDbc) { return aDbc->mConnType; }
void ulnDbcSetShardConnType(ulnDbc *aDbc, uint8_t aConnType) { aDbc->mShardDbcCxt.mShardConnType = aConnType; }
uint8_t ulnDbcGetShardConnType(ulnDbc *aDbc) { return aDbc->mShardDbcCxt.mShardConnType; }
// Points into the handle itself, so what the caller writes there is kept until
// ulnDbcInitCmiLinkImpl clears it.
cmiConnectArg *ulnDbcGetConnectArg(ulnDbc *aDbc) { return &aDbc->mConnectArg; }
void ulnDbcSetLoginTimeout(ulnDbc *aDbc, uint32_t aSeconds) { aDbc->mLoginTimeout = aSeconds; }
uint32_t ulnDbcGetLoginTimeout(ulnDbc *aDbc) { return aDbc->mLoginTimeout; }
uint32_t ulnDbcGetConnectionTimeout(ulnDbc *aDbc) { return aDbc->mConnectionTimeout; }
void ulnDbcSetAttrAutoIPD(ulnDbc *aDbc, uint8_t aValue) { aDbc->mAutoIPD = aValue; }
uint8_t ulnDbcGetAttrAutoIPD(ulnDbc *aDbc) { return aDbc->mAutoIPD; }
void ulnDbcSetAttrFetchAheadRows(ulnDbc *aDbc, uint32_t aRows) { aDbc->mFetchAheadRows = aRows; }
uint32_t ulnDbcGetAttrFetchAheadRows(ulnDbc *aDbc) { return aDbc->mFetchAheadRows; }
void ulnDbcSetPrivilege(ulnDbc *aDbc, uint32_t aPrivilege) { aDbc->mPrivilege = aPrivilege; }
uint32_t ulnDbcGetPrivilege(ulnDbc *aDbc) { return aDbc->mPrivilege; }
void ulnDbcSetLongDataCompat(ulnDbc *aDbc, uint8_t aValue) { aDbc->mLongDataCompat = aValue; }
uint8_t ulnDbcGetLongDataCompat(ulnDbc *aDbc) { return aDbc->mLongDataCompat; }
void ulnDbcSetAnsiApp(ulnDbc *aDbc, uint8_t aValue) { aDbc->mAnsiApp = aValue; }
void ulnDbcSetTraceLog(ulnDbc *aDbc, uint32_t aLevel) { aDbc->mTraceLog = aLevel; }
uint32_t ulnDbcGetTraceLog(ulnDbc *aDbc) { return aDbc->mTraceLog; }

void ulnDbcInitUsingCIDSeq(ulnDbc *aDbc)
{
    std::memset(aDbc->mUsingCIDSeq, 0, sizeof(aDbc->mUsingCIDSeq));
}

vqp_bool_t ulnDbcCheckUsingCIDSeq(ulnDbc *aDbc, uint32_t aCIDSeq)
{
    VQE_ASSERT(aCIDSeq < ULN_DBC_MAX_STMT);
    // The bits of a byte are used from the highest down: number 10 is in byte 1 at bit 7 - 2 = 5,
    // mask 0x20. Setting and clearing must use the same mapping.
    return (aDbc->mUsingCIDSeq[aCIDSeq / 8] & (1u << (7 - aCIDSeq % 8))) != 0 ? VQP_TRUE : VQP_FALSE;
}

void ulnDbcSetUsingCIDSeq(ulnDbc *aDbc, uint32_t aCIDSeq)
{
    VQE_ASSERT(aCIDSeq < ULN_DBC_MAX_STMT);
    aDbc->mUsingCIDSeq[aCIDSeq / 8] |= static_cast<uint8_t>(1u << (7 - aCIDSeq % 8));
}

void ulnDbcClearUsingCIDSeq(ulnDbc *aDbc, uint32_t aCIDSeq)
{
    VQE_ASSERT(aCIDSeq < ULN_DBC_MAX_STMT);
    // The inverted mask is narrowed to one byte and keeps the other seven numbers as they were.
    // Clearing a number that is not in use changes nothing.
    aDbc->mUsingCIDSeq[aCIDSeq / 8] &= static_cast<uint8_t>(~(1u << (7 - aCIDSeq % 8)));
}

// Only looks ahead: unlike takeStmtCID it neither marks the number nor moves mNextCIDSeq, so two
// calls in a row give the same id.
int32_t ulnDbcGetNextStmtCID(ulnDbc *aDbc, uint32_t *aCID)
{
    if (aDbc->mSessionID == 0) {
        *aCID = 0;
        return 0;
    }
    uint32_t sSeq = 0;
    if (findFreeCIDSeq(aDbc, &sSeq) != 0) {
        return -1;
    }
    *aCID = (aDbc->mSessionID << 16) | sSeq;
    return 0;
}
