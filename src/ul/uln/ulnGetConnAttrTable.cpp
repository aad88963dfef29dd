// Per ODBC attribute number: the connection field SQLGetConnectAttr reads and how.
#include "ul/uln/ulnGetConnectAttr.h"

#include "ul/uln/ulnDbc.h"

#include <cstddef>

#define ULN_AT(aField) static_cast<uint32_t>(offsetof(ulnDbc, aField))
#define ULN_NUMBER(aAttr, aField) \
    {.mSQLAttribute = aAttr, .mKind = ULN_GET_CONN_ATTR_NUMBER, .mWidth = sizeof(((ulnDbc *)nullptr)->aField), .mOffset = ULN_AT(aField), .mWarning = nullptr}
#define ULN_NUMBER_W(aAttr, aField, aWarning) \
    {.mSQLAttribute = aAttr, .mKind = ULN_GET_CONN_ATTR_NUMBER, .mWidth = sizeof(((ulnDbc *)nullptr)->aField), .mOffset = ULN_AT(aField), .mWarning = aWarning}
#define ULN_FLAG(aAttr, aField) \
    {.mSQLAttribute = aAttr, .mKind = ULN_GET_CONN_ATTR_FLAG, .mWidth = 1, .mOffset = ULN_AT(aField), .mWarning = nullptr}
#define ULN_TEXT(aAttr, aField) \
    {.mSQLAttribute = aAttr, .mKind = ULN_GET_CONN_ATTR_TEXT, .mWidth = 0, .mOffset = ULN_AT(aField), .mWarning = nullptr}
#define ULN_TEXT_W(aAttr, aField, aWarning) \
    {.mSQLAttribute = aAttr, .mKind = ULN_GET_CONN_ATTR_TEXT, .mWidth = 0, .mOffset = ULN_AT(aField), .mWarning = aWarning}
#define ULN_OTHER(aAttr, aKind, aWarning) \
    {.mSQLAttribute = aAttr, .mKind = aKind, .mWidth = 0, .mOffset = 0, .mWarning = aWarning}

const ulnGetConnAttrRow gUlnGetConnAttrTable[ULN_GET_CONN_ATTR_ROW_COUNT] = {
    ULN_NUMBER(0, mQueryTimeout),
    ULN_NUMBER(4, mAsyncEnable),
    ULN_NUMBER(101, mAccessMode),
    ULN_NUMBER(102, mAutoCommit),
    ULN_NUMBER(103, mLoginTimeout),
    ULN_NUMBER_W(104, mTrace, "SQL_ATTR_TRACE"),
    ULN_TEXT_W(105, mTraceFile, "SQL_ATTR_TRACEFILE"),
    ULN_TEXT_W(106, mTranslateLib, "SQL_ATTR_TRANSLATE_LIB"),
    ULN_NUMBER_W(107, mTranslateOption, "SQL_ATTR_TRANSLATE_OPTION"),
    ULN_NUMBER(108, mTxnIsolation),
    ULN_TEXT(109, mCurrentCatalog),
    ULN_NUMBER(110, mOdbcCursors),
    ULN_NUMBER_W(111, mQuietMode, "SQL_ATTR_QUIET_MODE"),
    ULN_NUMBER(112, mPacketSize),
    ULN_NUMBER(113, mConnectionTimeout),
    ULN_NUMBER(114, mDisconnectBehavior),
    ULN_NUMBER(200, mOdbcVersion),
    ULN_NUMBER(201, mConnectionPooling),
    ULN_OTHER(1207, ULN_GET_CONN_ATTR_NOTHING, "SQL_ATTR_ENLIST_IN_XA"),
    ULN_OTHER(1208, ULN_GET_CONN_ATTR_NOTHING, "SQL_ATTR_ENLIST_IN_XA"),
    ULN_OTHER(1209, ULN_GET_CONN_ATTR_CONNECTION_DEAD, nullptr),
    ULN_TEXT(2003, mDateFormat),
    ULN_TEXT(2005, mNlsUse),
    ULN_NUMBER(2006, mExplainPlan),
    ULN_NUMBER(2007, mPortNumber),
    ULN_TEXT(2008, mAppInfo),
    ULN_NUMBER(2009, mStackSize),
    ULN_NUMBER(2010, mOptimizerMode),
    ULN_NUMBER(2011, mUtransTimeout),
    ULN_NUMBER(2012, mFetchTimeout),
    ULN_NUMBER(2013, mIdleTimeout),
    ULN_NUMBER(2014, mHeaderDisplayMode),
    ULN_FLAG(2015, mLongDataCompat),
    ULN_TEXT(2025, mXaName),
    ULN_NUMBER(2028, mNlsNcharLiteralReplace),
    ULN_TEXT(2029, mNlsCharacterSet),
    ULN_TEXT(2030, mNlsNcharCharacterSet),
    ULN_NUMBER(2031, mNlsCharacterSetValidation),
    ULN_TEXT(2033, mAlternateServers),
    ULN_NUMBER(2034, mLoadBalance),
    ULN_NUMBER(2035, mConnectionRetryCount),
    ULN_NUMBER(2036, mConnectionRetryDelay),
    ULN_NUMBER(2037, mSessionFailover),
    ULN_FLAG(2041, mPreferIPv6),
    ULN_NUMBER(2042, mMaxStatementsPerSession),
    ULN_NUMBER(2043, mTraceLog),
    ULN_NUMBER(2044, mDdlTimeout),
    ULN_TEXT(2046, mTimeZone),
    ULN_NUMBER(2048, mLobCacheThreshold),
    ULN_NUMBER(2049, mOdbcCompatibility),
    ULN_NUMBER(2050, mForceUnlock),
    ULN_NUMBER(2059, mSessionID),
    ULN_NUMBER(2063, mSockRcvBufBlockRatio),
    ULN_TEXT(2064, mSockBindAddr),
    ULN_NUMBER(2069, mIBLatency),
    ULN_NUMBER(2070, mIBConChkSpin),
    ULN_NUMBER(2072, mGlobalTransactionLevel),
    ULN_OTHER(10014, ULN_GET_CONN_ATTR_NOT_IMPLEMENTED, nullptr),
    ULN_NUMBER(14001, mPdoDeferProtocols),
};
