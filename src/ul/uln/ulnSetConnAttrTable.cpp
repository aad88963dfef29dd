// What setting each connection attribute does, one row per attribute id. Whether the
// value is also sent to the server follows from the attribute's property in
// gUlnConnAttrTable; the shared store steps write the field named here.
#include "ul/uln/ulnSetConnectAttr.h"

#include "ul/uln/ulnConnAttribute.h"
#include "ul/uln/ulnDbc.h"

#include <cstddef>

// Builds the table through which ulnSetConnAttr, after its own checks, hands a value to the
// attribute's store step. Each macro below fills one kind of row: mApply is the function to call,
// and mOffset, mWidth and mTextRequired are data it gets through the row pointer, so one function
// can serve many fields. ULN_FIELD turns a field of ulnDbc into a byte offset at compile time, so
// moving fields around in ulnDbc needs no change here. It also takes a nested member such as
// mShardDbcCxt.mShardLinkerType.
#define ULN_FIELD(aField) static_cast<uint32_t>(offsetof(ulnDbc, aField))
// The value reaches the store step as one pointer-sized number, whatever the field's type, so the
// row carries the field's size in mWidth. The null pointer inside sizeof is never followed,
// because sizeof does not evaluate its operand.
#define ULN_NUMBER(aField) {.mApply = ulnSetConnAttrStoreNumber, .mOffset = ULN_FIELD(aField), .mWidth = sizeof(((ulnDbc *)nullptr)->aField), .mTextRequired = 0}
// mWidth is the constant 1 here, not the size of the field, so it does not follow a change of the
// field's type the way ULN_NUMBER does.
#define ULN_FLAG(aField) {.mApply = ulnSetConnAttrStoreFlag, .mOffset = ULN_FIELD(aField), .mWidth = 1, .mTextRequired = 0}
// An empty text arrives as a null pointer with length 0, because ulnConnAttrProcessStringAttr
// turns it into that. aRequired set to 1 marks the attributes for which such a missing text is not
// acceptable, as for mDateFormat and mAppInfo.
#define ULN_TEXT(aField, aRequired) {.mApply = ulnSetConnAttrStoreText, .mOffset = ULN_FIELD(aField), .mWidth = 0, .mTextRequired = aRequired}
// Differs from ULN_TEXT with 0 only in the store step, which is chosen here for the data source
// and server names.
#define ULN_BRACKETED(aField) {.mApply = ulnSetConnAttrStoreBracketed, .mOffset = ULN_FIELD(aField), .mWidth = 0, .mTextRequired = 0}
// One function serves the three file path attributes; the offset in the row tells it which path
// field is meant.
#define ULN_PATH(aField) {.mApply = ulnSetConnAttrPath, .mOffset = ULN_FIELD(aField), .mWidth = 0, .mTextRequired = 0}
// For attributes with a function of their own. An mOffset of 0 is still a real position, the start
// of ulnDbc, so a function used with this row must find its field itself and not go by mOffset or
// mWidth.
#define ULN_DO(aApply) {.mApply = aApply, .mOffset = 0, .mWidth = 0, .mTextRequired = 0}
// The same row as ULN_DO, but one that demands a text.
#define ULN_DO_TEXT(aApply) {.mApply = aApply, .mOffset = 0, .mWidth = 0, .mTextRequired = 1}
// An ignored attribute still passes the checks of ulnSetConnAttr first, so a number out of range
// or a text of the wrong length gives an error even though nothing would be stored.
#define ULN_IGNORE ULN_DO(ulnSetConnAttrIgnore)

// Indexed directly by attribute id, so the count must cover every id below ULN_CONN_ATTR_MAX. An
// id added without a row gets a zeroed one, and ulnSetConnAttr calls mApply without testing it for
// null. Two ids may share a function, as the DTC and XA enlist rows do; it also receives the id
// and can tell them apart by that.
const ulnSetConnAttrAction gUlnSetConnAttrActions[ULN_SET_CONN_ATTR_ACTION_COUNT] = {
    [ULN_CONN_ATTR_DSN] = ULN_BRACKETED(mDsn),
    [ULN_CONN_ATTR_UID] = ULN_TEXT(mUserName, 0),
    [ULN_CONN_ATTR_PWD] = ULN_TEXT(mPassword, 0),
    [ULN_CONN_ATTR_URL] = ULN_IGNORE,
    [ULN_CONN_ATTR_NLS_NCHAR_LITERAL_REPLACE] = ULN_NUMBER(mNlsNcharLiteralReplace),
    [ULN_CONN_ATTR_NLS_CHARACTERSET_VALIDATION] = ULN_NUMBER(mNlsCharacterSetValidation),
    [ULN_CONN_ATTR_NLS_USE] = ULN_DO_TEXT(ulnSetConnAttrNlsUse),
    [ULN_CONN_ATTR_DATE_FORMAT] = ULN_TEXT(mDateFormat, 1),
    [ULN_CONN_ATTR_QUERY_TIMEOUT] = ULN_NUMBER(mQueryTimeout),
    [ULN_CONN_ATTR_AUTOCOMMIT] = ULN_DO(ulnSetConnAttrAutoCommit),
    [ULN_CONN_ATTR_LOGIN_TIMEOUT] = ULN_DO(ulnSetConnAttrLoginTimeout),
    [ULN_CONN_ATTR_CONNECTION_TIMEOUT] = ULN_DO(ulnSetConnAttrConnectionTimeout),
    [ULN_CONN_ATTR_PACKET_SIZE] = ULN_DO(ulnSetConnAttrPacketSize),
    [ULN_CONN_ATTR_TXN_ISOLATION] = ULN_DO(ulnSetConnAttrTxnIsolation),
    [ULN_CONN_ATTR_ODBC_VERSION] = ULN_NUMBER(mOdbcVersion),
    [ULN_CONN_ATTR_DISCONNECT_BEHAVIOR] = ULN_NUMBER(mDisconnectBehavior),
    [ULN_CONN_ATTR_CONNECTION_POOLING] = ULN_NUMBER(mConnectionPooling),
    [ULN_CONN_ATTR_CONNTYPE] = ULN_DO(ulnSetConnAttrConnTypeAction),
    [ULN_CONN_ATTR_PORT_NO] = ULN_DO(ulnSetConnAttrPortNo),
    [ULN_CONN_ATTR_ASYNC_ENABLE] = ULN_DO(ulnSetConnAttrAsyncEnable),
    [ULN_CONN_ATTR_METADATA_ID] = ULN_IGNORE,
    [ULN_CONN_ATTR_EXPLAIN_PLAN] = ULN_NUMBER(mExplainPlan),
    [ULN_CONN_ATTR_STACK_SIZE] = ULN_NUMBER(mStackSize),
    [ULN_CONN_ATTR_ACCESS_MODE] = ULN_NUMBER(mAccessMode),
    [ULN_CONN_ATTR_OPTIMIZER_MODE] = ULN_NUMBER(mOptimizerMode),
    [ULN_CONN_ATTR_UTRANS_TIMEOUT] = ULN_NUMBER(mUtransTimeout),
    [ULN_CONN_ATTR_FETCH_TIMEOUT] = ULN_NUMBER(mFetchTimeout),
    [ULN_CONN_ATTR_IDLE_TIMEOUT] = ULN_NUMBER(mIdleTimeout),
    [ULN_CONN_ATTR_HEADER_DISPLAY_MODE] = ULN_NUMBER(mHeaderDisplayMode),
    [ULN_CONN_ATTR_APP_INFO] = ULN_TEXT(mAppInfo, 1),
    [ULN_CONN_ATTR_LONGDATA_COMPTAT] = ULN_FLAG(mLongDataCompat),
    [ULN_CONN_ATTR_SERVER] = ULN_BRACKETED(mServerName),
    [ULN_CONN_ATTR_MESSAGE_CALLBACK] = ULN_DO(ulnSetConnAttrMessageCallback),
    [ULN_CONN_ATTR_DATABASE] = ULN_TEXT(mCurrentCatalog, 0),
    [ULN_CONN_ATTR_ODBC_CURSORS] = ULN_NUMBER(mOdbcCursors),
    [ULN_CONN_ATTR_ENLIST_IN_DTC] = ULN_DO(ulnSetConnAttrEnlist),
    [ULN_CONN_ATTR_ENLIST_IN_XA] = ULN_DO(ulnSetConnAttrEnlist),
    [ULN_CONN_ATTR_TRACEFILE] = ULN_TEXT(mTraceFile, 0),
    [ULN_CONN_ATTR_TRANSLATE_LIB] = ULN_TEXT(mTranslateLib, 0),
    [ULN_CONN_ATTR_TRANSLATE_OPTION] = ULN_NUMBER(mTranslateOption),
    [ULN_CONN_ATTR_TRACE] = ULN_NUMBER(mTrace),
    [ULN_CONN_ATTR_QUIET_MODE] = ULN_NUMBER(mQuietMode),
    [ULN_CONN_ATTR_GPKICONFDIR] = ULN_IGNORE,
    [ULN_CONN_ATTR_GPKIWORKDIR] = ULN_IGNORE,
    [ULN_CONN_ATTR_USERCERT] = ULN_IGNORE,
    [ULN_CONN_ATTR_USERKEY] = ULN_IGNORE,
    [ULN_CONN_ATTR_USERAID] = ULN_IGNORE,
    [ULN_CONN_ATTR_USERPASSWD] = ULN_IGNORE,
    [ULN_CONN_ATTR_XA_RMID] = ULN_DO(ulnSetConnAttrXaRmid),
    [ULN_CONN_ATTR_XA_NAME] = ULN_TEXT(mXaName, 0),
    [ULN_CONN_ATTR_XA_LOG_DIR] = ULN_IGNORE,
    [ULN_CONN_ATTR_UNIXDOMAIN_FILEPATH] = ULN_PATH(mUnixdomainFilepath),
    [ULN_CONN_ATTR_IPC_FILEPATH] = ULN_PATH(mIpcFilepath),
    // The server's answer fills the character sets; a value only has to be there.
    [ULN_CONN_ATTR_NLS_CHARACTERSET] = ULN_DO_TEXT(ulnSetConnAttrIgnore),
    [ULN_CONN_ATTR_NLS_NCHAR_CHARACTERSET] = ULN_DO_TEXT(ulnSetConnAttrIgnore),
    [ULN_CONN_ATTR_ANSI_APP] = ULN_FLAG(mAnsiApp),
    [ULN_CONN_ATTR_PRIVILEGE] = ULN_NUMBER(mPrivilege),
    [ULN_CONN_ATTR_ALTERNATE_SERVERS] = ULN_TEXT(mAlternateServers, 0),
    [ULN_CONN_ATTR_LOAD_BALANCE] = ULN_NUMBER(mLoadBalance),
    [ULN_CONN_ATTR_CONNECTION_RETRY_COUNT] = ULN_NUMBER(mConnectionRetryCount),
    [ULN_CONN_ATTR_CONNECTION_RETRY_DELAY] = ULN_NUMBER(mConnectionRetryDelay),
    [ULN_CONN_ATTR_SESSION_FAILOVER] = ULN_NUMBER(mSessionFailover),
    [ULN_CONN_ATTR_FAILOVER_CALLBACK] = ULN_NUMBER(mFailoverCallback),
    [ULN_CONN_ATTR_PREFER_IPV6] = ULN_FLAG(mPreferIPv6),
    [ULN_CONN_ATTR_MAX_STATEMENTS_PER_SESSION] = ULN_NUMBER(mMaxStatementsPerSession),
    [ULN_CONN_ATTR_TRACELOG] = ULN_NUMBER(mTraceLog),
    [ULN_CONN_ATTR_DDL_TIMEOUT] = ULN_NUMBER(mDdlTimeout),
    [ULN_CONN_ATTR_TIME_ZONE] = ULN_DO_TEXT(ulnSetConnAttrTimeZone),
    [ULN_CONN_ATTR_DEFER_PREPARES] = ULN_NUMBER(mDeferPrepares),
    [ULN_CONN_ATTR_LOB_CACHE_THRESHOLD] = ULN_NUMBER(mLobCacheThreshold),
    [ULN_CONN_ATTR_ODBC_COMPATIBILITY] = ULN_NUMBER(mOdbcCompatibility),
    [ULN_CONN_ATTR_FORCE_UNLOCK] = ULN_NUMBER(mForceUnlock),
    [ULN_CONN_ATTR_SSL_CA] = ULN_TEXT(mSslCa, 0),
    [ULN_CONN_ATTR_SSL_CAPATH] = ULN_TEXT(mSslCaPath, 0),
    [ULN_CONN_ATTR_SSL_CERT] = ULN_TEXT(mSslCert, 0),
    [ULN_CONN_ATTR_SSL_KEY] = ULN_TEXT(mSslKey, 0),
    [ULN_CONN_ATTR_SSL_VERIFY] = ULN_NUMBER(mSslVerify),
    [ULN_CONN_ATTR_SSL_CIPHER] = ULN_TEXT(mSslCipher, 0),
    [ULN_CONN_ATTR_IPCDA_FILEPATH] = ULN_PATH(mIPCDAFilepath),
    [ULN_CONN_ATTR_SOCK_RCVBUF_BLOCK_RATIO] = ULN_DO(ulnSetConnAttrSockRcvBuf),
    [ULN_CONN_ATTR_SOCK_BIND_ADDR] = ULN_TEXT(mSockBindAddr, 0),
    [ULN_CONN_ATTR_SHARD_LINKER_TYPE] = ULN_NUMBER(mShardDbcCxt.mShardLinkerType),
    [ULN_CONN_ATTR_SHARD_NODE_NAME] = ULN_DO(ulnSetConnAttrShardNodeName),
    [ULN_CONN_ATTR_SHARD_PIN] = ULN_IGNORE,
    [ULN_CONN_ATTR_SHARD_META_NUMBER] = ULN_IGNORE,
    [ULN_CONN_ATTR_PDO_DEFER_PROTOCOLS] = ULN_NUMBER(mPdoDeferProtocols),
    [ULN_CONN_ATTR_IB_LATENCY] = ULN_NUMBER(mIBLatency),
    [ULN_CONN_ATTR_IB_CONCHKSPIN] = ULN_NUMBER(mIBConChkSpin),
    [ULN_CONN_ATTR_SHARD_CONNTYPE] = ULN_DO(ulnSetConnAttrShardConnType),
    [ULN_CONN_ATTR_SHARD_CLIENT] = ULN_IGNORE,
    [ULN_CONN_ATTR_SHARD_SESSION_TYPE] = ULN_NUMBER(mShardDbcCxt.mShardSessionType),
    [ULN_CONN_ATTR_SHARD_CLIENT_CONNECTION_REPORT] = ULN_IGNORE,
    [ULN_CONN_ATTR_GLOBAL_TRANSACTION_LEVEL] = ULN_NUMBER(mGlobalTransactionLevel),
};
