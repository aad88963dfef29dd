// Per ODBC attribute number: the connection field SQLGetConnectAttr reads and how.
#include "ul/uln/ulnGetConnectAttr.h"

#include "ul/uln/ulnDbc.h"

#include <cstddef>

// Builds, at compile time, the constant table that getAttribute() searches to turn an attribute
// number into a read of a ulnDbc field. The macros below each fix one way of reading: they record
// the field's byte offset, for numbers its width too, and an optional warning text. Since offsets
// and widths come from the struct itself, fields of ulnDbc can move without a change here, but a
// change of a field's type must still fit the kind its row names.
#define ULN_AT(aField) static_cast<uint32_t>(offsetof(ulnDbc, aField))
// The width is taken from the field, and sizeof does not evaluate its operand, so the null pointer
// is never followed. numberAt() copies 1 or 4 bytes for those widths and 8 for whatever else, so a
// field named here must be 1, 4 or 8 bytes wide.
#define ULN_NUMBER(aAttr, aField) \
    {.mSQLAttribute = aAttr, .mKind = ULN_GET_CONN_ATTR_NUMBER, .mWidth = sizeof(((ulnDbc *)nullptr)->aField), .mOffset = ULN_AT(aField), .mWarning = nullptr}
// The warning does not replace the value: getAttribute() posts it as 01S02 and then still writes
// the number.
#define ULN_NUMBER_W(aAttr, aField, aWarning) \
    {.mSQLAttribute = aAttr, .mKind = ULN_GET_CONN_ATTR_NUMBER, .mWidth = sizeof(((ulnDbc *)nullptr)->aField), .mOffset = ULN_AT(aField), .mWarning = aWarning}
// The width is fixed at 1 instead of measured, so the field has to be a single byte; of a wider
// one just the first byte would be read.
#define ULN_FLAG(aAttr, aField) \
    {.mSQLAttribute = aAttr, .mKind = ULN_GET_CONN_ATTR_FLAG, .mWidth = 1, .mOffset = ULN_AT(aField), .mWarning = nullptr}
// The field must be a character pointer, not an array inside ulnDbc: getAttribute() copies a
// pointer's worth of bytes from the offset and follows it. The width stays 0 because the text path
// does not look at it.
#define ULN_TEXT(aAttr, aField) \
    {.mSQLAttribute = aAttr, .mKind = ULN_GET_CONN_ATTR_TEXT, .mWidth = 0, .mOffset = ULN_AT(aField), .mWarning = nullptr}
#define ULN_TEXT_W(aAttr, aField, aWarning) \
    {.mSQLAttribute = aAttr, .mKind = ULN_GET_CONN_ATTR_TEXT, .mWidth = 0, .mOffset = ULN_AT(aField), .mWarning = aWarning}
// For kinds that read no field through the row. Offset 0 is a filler here, so a NUMBER, FLAG or
// TEXT kind must not be passed.
#define ULN_OTHER(aAttr, aKind, aWarning) \
    {.mSQLAttribute = aAttr, .mKind = aKind, .mWidth = 0, .mOffset = 0, .mWarning = aWarning}

// Rows may stand in any order, but an attribute needs a single row, as the search stops at the
// first match. The row count in the header has to grow with the table: too small does not compile,
// too large leaves zeroed rows that would answer attribute 0. An attribute that must also be
// readable before connecting has to be listed in ulnSFID_77 as well.
const ulnGetConnAttrRow gUlnGetConnAttrTable[ULN_GET_CONN_ATTR_ROW_COUNT] = {
    ULN_NUMBER(SQL_ATTR_QUERY_TIMEOUT, mQueryTimeout),
    ULN_NUMBER(SQL_ATTR_ASYNC_ENABLE, mAsyncEnable),
    ULN_NUMBER(SQL_ATTR_ACCESS_MODE, mAccessMode),
    ULN_NUMBER(SQL_ATTR_AUTOCOMMIT, mAutoCommit),
    ULN_NUMBER(SQL_ATTR_LOGIN_TIMEOUT, mLoginTimeout),
    ULN_NUMBER_W(SQL_ATTR_TRACE, mTrace, "SQL_ATTR_TRACE"),
    ULN_TEXT_W(SQL_ATTR_TRACEFILE, mTraceFile, "SQL_ATTR_TRACEFILE"),
    ULN_TEXT_W(SQL_ATTR_TRANSLATE_LIB, mTranslateLib, "SQL_ATTR_TRANSLATE_LIB"),
    ULN_NUMBER_W(SQL_ATTR_TRANSLATE_OPTION, mTranslateOption, "SQL_ATTR_TRANSLATE_OPTION"),
    ULN_NUMBER(SQL_ATTR_TXN_ISOLATION, mTxnIsolation),
    ULN_TEXT(SQL_ATTR_CURRENT_CATALOG, mCurrentCatalog),
    ULN_NUMBER(SQL_ATTR_ODBC_CURSORS, mOdbcCursors),
    ULN_NUMBER_W(SQL_ATTR_QUIET_MODE, mQuietMode, "SQL_ATTR_QUIET_MODE"),
    ULN_NUMBER(SQL_ATTR_PACKET_SIZE, mPacketSize),
    ULN_NUMBER(SQL_ATTR_CONNECTION_TIMEOUT, mConnectionTimeout),
    ULN_NUMBER(SQL_ATTR_DISCONNECT_BEHAVIOR, mDisconnectBehavior),
    ULN_NUMBER(SQL_ATTR_ODBC_VERSION, mOdbcVersion),
    ULN_NUMBER(SQL_ATTR_CONNECTION_POOLING, mConnectionPooling),
    ULN_OTHER(SQL_ATTR_ENLIST_IN_DTC, ULN_GET_CONN_ATTR_NOTHING, "SQL_ATTR_ENLIST_IN_XA"),
    ULN_OTHER(SQL_ATTR_ENLIST_IN_XA, ULN_GET_CONN_ATTR_NOTHING, "SQL_ATTR_ENLIST_IN_XA"),
    ULN_OTHER(SQL_ATTR_CONNECTION_DEAD, ULN_GET_CONN_ATTR_CONNECTION_DEAD, nullptr),
    ULN_TEXT(SQL_ATTR_DATE_FORMAT, mDateFormat),
    ULN_TEXT(SQL_ATTR_NLS_USE, mNlsUse),
    ULN_NUMBER(SQL_ATTR_EXPLAIN_PLAN, mExplainPlan),
    ULN_NUMBER(SQL_ATTR_PORT_NO, mPortNumber),
    ULN_TEXT(SQL_ATTR_APP_INFO, mAppInfo),
    ULN_NUMBER(SQL_ATTR_STACK_SIZE, mStackSize),
    ULN_NUMBER(SQL_ATTR_OPTIMIZER_MODE, mOptimizerMode),
    ULN_NUMBER(SQL_ATTR_UTRANS_TIMEOUT, mUtransTimeout),
    ULN_NUMBER(SQL_ATTR_FETCH_TIMEOUT, mFetchTimeout),
    ULN_NUMBER(ZEPHALON_IDLE_TIMEOUT, mIdleTimeout),
    ULN_NUMBER(SQL_ATTR_HEADER_DISPLAY_MODE, mHeaderDisplayMode),
    ULN_FLAG(SQL_ATTR_LONGDATA_COMPAT, mLongDataCompat),
    ULN_TEXT(SQL_ATTR_XA_NAME, mXaName),
    ULN_NUMBER(SQL_ATTR_NLS_NCHAR_LITERAL_REPLACE, mNlsNcharLiteralReplace),
    ULN_TEXT(SQL_ATTR_NLS_CHARACTERSET, mNlsCharacterSet),
    ULN_TEXT(SQL_ATTR_NLS_NCHAR_CHARACTERSET, mNlsNcharCharacterSet),
    ULN_NUMBER(SQL_ATTR_NLS_CHARACTERSET_VALIDATION, mNlsCharacterSetValidation),
    ULN_TEXT(SQL_ATTR_ALTERNATE_SERVERS, mAlternateServers),
    ULN_NUMBER(SQL_ATTR_LOAD_BALANCE, mLoadBalance),
    ULN_NUMBER(SQL_ATTR_CONNECTION_RETRY_COUNT, mConnectionRetryCount),
    ULN_NUMBER(SQL_ATTR_CONNECTION_RETRY_DELAY, mConnectionRetryDelay),
    ULN_NUMBER(SQL_ATTR_SESSION_FAILOVER, mSessionFailover),
    ULN_FLAG(SQL_ATTR_PREFER_IPV6, mPreferIPv6),
    ULN_NUMBER(SQL_ATTR_MAX_STATEMENTS_PER_SESSION, mMaxStatementsPerSession),
    ULN_NUMBER(ZEPHALON_TRACELOG, mTraceLog),
    ULN_NUMBER(SQL_ATTR_DDL_TIMEOUT, mDdlTimeout),
    ULN_TEXT(SQL_ATTR_TIME_ZONE, mTimeZone),
    ULN_NUMBER(SQL_ATTR_LOB_CACHE_THRESHOLD, mLobCacheThreshold),
    ULN_NUMBER(SQL_ATTR_ODBC_COMPATIBILITY, mOdbcCompatibility),
    ULN_NUMBER(SQL_ATTR_FORCE_UNLOCK, mForceUnlock),
    ULN_NUMBER(ULN_SQL_ATTR_SESSION_ID, mSessionID),
    ULN_NUMBER(SQL_ATTR_SOCK_RCVBUF_BLOCK_RATIO, mSockRcvBufBlockRatio),
    ULN_TEXT(SQL_ATTR_SOCK_BIND_ADDR, mSockBindAddr),
    ULN_NUMBER(SQL_ATTR_IB_LATENCY, mIBLatency),
    ULN_NUMBER(SQL_ATTR_IB_CONCHKSPIN, mIBConChkSpin),
    ULN_NUMBER(SQL_ATTR_GLOBAL_TRANSACTION_LEVEL, mGlobalTransactionLevel),
    ULN_OTHER(SQL_ATTR_METADATA_ID, ULN_GET_CONN_ATTR_NOT_IMPLEMENTED, nullptr),
    ULN_NUMBER(SQL_ATTR_PDO_DEFER_PROTOCOLS, mPdoDeferProtocols),
};
