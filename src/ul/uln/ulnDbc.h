// The connection handle.
//
// ulnDbc carries every connection attribute value (255 in a one-byte field, -1 in a
// four-byte field and NULL in a text field mean "nobody set it"), the transport choice
// and the communication link, the protocol context, the lists of statements and of
// explicitly allocated descriptors, the 65,536-bit map of statement client-id sequence
// numbers, the set of attributes the server refused, and the failover, XA and shard parts.
// Created and initialised by the handle allocation, destroyed by SQLFreeHandle. The
// connection's mutex (created here) is held for the whole of every driver call on the
// connection, its statements and descriptors; no field has a lock of its own. Text fields
// are separately allocated copies the handle owns, written only through
// ulnDbcSetStringAttr and freed only through ulnDbcFreeText (which wipes them).
#pragma once

#include "cm/cmi/cmi.h"
#include "ul/uln/ulnConnAttribute.h"
#include "ul/uln/ulnObject.h"
#include "ul/uln/ulnPtContext.h"
#include "mt/mtcl/mtl.h"

#include <cstdint>

struct ulnEnv;
struct ulnStmt;
struct ulnDesc;
struct ulxXaConnection;
struct ulnFailoverServerInfo;
struct ulnFailoverCallbackContext;

// Statement client-id sequence numbers: 16 bits.
#define ULN_DBC_MAX_STMT            65536
// Statements a connection may hold, hidden ones included: one client-id sequence number
// always stays free.
#define ULN_DBC_STMT_LIMIT          (ULN_DBC_MAX_STMT - 1)
#define ULN_DBC_CID_SEQ_MAP_SIZE    (ULN_DBC_MAX_STMT / 8)
#define ULN_DBC_PATH_SIZE           1024
#define ULN_DBC_NLS_USE_MAX         127
// The client character set of a connection without ZEPHALON_NLS_USE or NLS_USE.
#define ULN_DBC_DEFAULT_NLS         "US7ASCII"
#define ULN_DBC_SHARD_NODE_NAME_MAX 40
#define ULN_DBC_RCVBUF_BLOCK_SIZE   32768
#define ULN_DBC_RCVBUF_DEFAULT_SIZE 65536
// What an attribute field holds while nobody set it: one-byte and four-byte fields (text
// fields hold null).
#define ULN_DBC_UNSET_BYTE 255
#define ULN_DBC_UNSET_FOUR (-1)

// What the shard client keeps per connection; the driver touches only the named fields.
typedef struct ulnShardDbcContext {
    void       *mReserved1[3];
    uint8_t     mFlags1[3];
    void       *mReserved2[3];
    uint8_t     mFlag2;
    void       *mReserved3;
    uint8_t     mFlags3[4];
    void       *mReserved4;
    vqlListNode mList;
    void       *mReserved5[2];
    char        mShardTargetDataNodeName[ULN_DBC_SHARD_NODE_NAME_MAX + 1];
    uint8_t     mShardLinkerType;
    int64_t     mShardPin;
    int64_t     mShardMetaNumber;
    uint8_t     mShardConnType;
    uint8_t     mShardClient;
    uint8_t     mShardSessionType;
    // The shard client's own (src/ul/ulsd): the deferred calls waiting on the connection,
    // the read-only flag of its last shard prepare, the node-failure flag, and the shard
    // connection linked to this one (the marks of a node's error reach both).
    struct ulsdCallbackNode *mCallList;
    uint8_t     mReadOnly;
    uint8_t     mNodeFailure;
    struct ulnDbc *mLinkedDbc;
} ulnShardDbcContext;

typedef struct ulnDbc {
    ulnObject        mObj;
    struct ulnEnv   *mParentEnv;
    cmiLink         *mLink;
    uint8_t          mIsConnected;
    uint32_t         mPortNumber;
    char             mUnixdomainFilepath[ULN_DBC_PATH_SIZE];
    char             mIpcFilepath[ULN_DBC_PATH_SIZE];
    char             mIPCDAFilepath[ULN_DBC_PATH_SIZE];
    uint32_t         mIPCDASleepTime;
    uint32_t         mIPCDAExpireCount;
    char            *mDsn;
    uint32_t         mConnType;
    uint32_t         mCmiLinkImpl;
    cmiConnectArg    mConnectArg;
    ulnPtContext     mPtContext;
    char            *mServerName;
    char            *mUserName;
    char            *mPassword;
    char            *mDateFormat;
    char            *mServerVersion;
    char            *mAppInfo;
    char            *mNlsUse;
    uint32_t         mNlsNcharLiteralReplace;
    uint32_t         mNlsCharacterSetValidation;
    char            *mNlsCharacterSet;
    char            *mNlsNcharCharacterSet;
    const mtlModule *mDatabaseLangModule;
    const mtlModule *mNationalLangModule;
    const mtlModule *mWcharLangModule;
    const mtlModule *mClientLangModule;
    uint8_t          mServerFlag22;
    uint32_t         mPrivilege;
    vqlListNode      mStmtList;
    uint32_t         mStmtCount;
    // The statements of mStmtList that are busy (ulnObjectIsBusyState), kept by each
    // statement's state changes (its mBusyTally points here) and by ulnDbcAddStmt and
    // ulnDbcRemoveStmt, so the look before every execution costs no walk of the list.
    std::atomic<uint32_t> mBusyStmtCount;
    vqlListNode      mDescList;
    uint32_t         mDescCount;
    uint8_t          mExplainPlan;
    uint8_t          mConnectionPooling;
    uint8_t          mDisconnectBehavior;
    uint8_t          mAutoCommit;
    uint8_t          mAsyncEnable;
    uint32_t         mTxnIsolation;
    uint32_t         mAccessMode;
    uint8_t          mAutoIPD;
    uint32_t         mQueryTimeout;
    uint32_t         mLoginTimeout;
    uint32_t         mConnectionTimeout;
    int32_t          mStackSize;
    int32_t          mOptimizerMode;
    uint32_t         mDdlTimeout;
    int32_t          mUtransTimeout;
    int32_t          mFetchTimeout;
    int32_t          mIdleTimeout;
    int32_t          mHeaderDisplayMode;
    int64_t          mConnectionTimeoutUsec;
    char            *mCurrentCatalog;
    uint32_t         mOdbcCursors;
    uint32_t         mOdbcVersion;
    uint32_t         mPacketSize;
    void            *mQuietMode;
    uint32_t         mTrace;
    char            *mTraceFile;
    char            *mTranslateLib;
    uint32_t         mTranslateOption;
    uint32_t         mFetchAheadRows;
    uint8_t          mLongDataCompat;
    uint8_t          mAnsiApp;
    void            *mMessageCallback;
    // The XA connection record: this handle's own (set by the XA open) or, for a handle
    // enlisted by attribute 1207, 1208 or 2022, the one it stands in for. An enlisted
    // handle's two fields and its link in the record's chain change under the XA list's
    // mutex only (ulxConnEnlist, ulxConnUnenlist, the record's deletion).
    struct ulxXaConnection *mXaConnection;
    uint8_t          mXaEnlisted;
    struct ulnDbc   *mXaAliasNext;
    char            *mXaName;
    char            *mAlternateServers;
    uint8_t          mLoadBalance;
    uint32_t         mConnectionRetryCount;
    uint32_t         mConnectionRetryDelay;
    uint8_t          mSessionFailover;
    // Failover part, set up and released by the failover module.
    struct ulnFailoverServerInfo      **mFailoverServerList;
    uint32_t                            mFailoverServerCount;
    uint32_t                            mFailoverServerCapacity;
    struct ulnFailoverServerInfo       *mFailoverCurrentServer;
    struct ulnFailoverCallbackContext  *mFailoverCallback;
    int32_t                             mFailoverInCallback;
    char                               *mFailoverSource;
    uint8_t          mPreferIPv6;
    int32_t          mMaxStatementsPerSession;
    uint32_t         mTraceLog;
    uint32_t         mSessionID;
    uint32_t         mNextCIDSeq;
    uint8_t          mUsingCIDSeq[ULN_DBC_CID_SEQ_MAP_SIZE];
    char            *mTimeZone;
    uint8_t          mDeferPrepares;
    int32_t          mLobCacheThreshold;
    uint32_t         mOdbcCompatibility;
    uint32_t         mForceUnlock;
    ulnConnAttrArr   mConnAttrOff;
    char            *mSslCa;
    char            *mSslCaPath;
    char            *mSslCert;
    char            *mSslKey;
    uint8_t          mSslVerify;
    char            *mSslCipher;
    uint32_t         mSockRcvBufBlockRatio;
    struct ulnStmt  *mAsyncPrefetchStmt;
    char            *mSockBindAddr;
    uint32_t         mPdoDeferProtocols;
    // What reached the server after an execution's give-up savepoint, while any execution
    // of the connection has one (ulnExecGiveUp.cpp): a give-up rolls back to its savepoint
    // only where nothing of another statement lies behind it. Null until the first such
    // execution; the connection's own memory.
    struct ulnGiveUpJournal *mGiveUpJournal;
    // The connection's transactions, counted from 1: every end the driver sees moves the
    // count on, the server's rollback too (ulnExecGiveUp.cpp). A row of an execution is
    // done only while the transaction it ran in is the one counted now.
    uint32_t         mTransaction;
    uint32_t         mIBLatency;
    uint32_t         mIBConChkSpin;
    uint8_t          mGlobalTransactionLevel;
    ulnShardDbcContext mShardDbcCxt;
} ulnDbc;

// Lifecycle and lists: 0, or -1 on failure.
int32_t ulnDbcCreate(ulnDbc **aDbc);
int32_t ulnDbcInitialize(ulnDbc *aDbc);
int32_t ulnDbcDestroy(ulnDbc *aDbc);
// A statement added counts in the connection's busy count from then on, and a statement
// removed takes its share with it (one freed while it waits for data).
int32_t ulnDbcAddStmt(ulnDbc *aDbc, struct ulnStmt *aStmt);
int32_t ulnDbcRemoveStmt(ulnDbc *aDbc, struct ulnStmt *aStmt);
uint32_t ulnDbcGetStmtCount(ulnDbc *aDbc);
// 0 while the connection may take one more statement (an application's or a hidden one);
// -1 with HY000 "There are too many allocated statements." on the call once it holds
// ULN_DBC_STMT_LIMIT. Every path that creates a statement asks this first.
int32_t ulnDbcCheckStmtLimit(struct ulnFnContext *aFnContext, ulnDbc *aDbc);
int32_t ulnDbcAddDesc(ulnDbc *aDbc, struct ulnDesc *aDesc);
int32_t ulnDbcRemoveDesc(ulnDbc *aDbc, struct ulnDesc *aDesc);
uint32_t ulnDbcGetDescCount(ulnDbc *aDbc);
int32_t ulnDbcCloseAllStatement(ulnDbc *aDbc);

// Link.
int32_t  ulnDbcAllocNewLink(ulnDbc *aDbc);
int32_t  ulnDbcFreeLink(ulnDbc *aDbc);
int32_t  ulnDbcSetCmiLinkImpl(ulnDbc *aDbc, uint32_t aImpl);
uint32_t ulnDbcGetCmiLinkImpl(ulnDbc *aDbc);
void     ulnDbcInitCmiLinkImpl(ulnDbc *aDbc);

// Values.
int32_t ulnDbcSetStringAttr(char **aField, const char *aText, int32_t aLength);
// Wipes a text of the handle and frees it; the field is null afterwards. Every text goes
// this way: the password is one, and others may carry one (a DSN holding a password pair).
void    ulnDbcFreeText(char **aField);
int32_t ulnDbcAttrMem(char **aField, int32_t aLength);
void    ulnDbcSetConnectionTimeout(ulnDbc *aDbc, uint32_t aSeconds);
int32_t ulnDbcSetSslCa(ulnDbc *aDbc, const char *aText, int32_t aLength);
int32_t ulnDbcSetSslCaPath(ulnDbc *aDbc, const char *aText, int32_t aLength);
int32_t ulnDbcSetSslCert(ulnDbc *aDbc, const char *aText, int32_t aLength);
int32_t ulnDbcSetSslKey(ulnDbc *aDbc, const char *aText, int32_t aLength);
int32_t ulnDbcSetSslCipher(ulnDbc *aDbc, const char *aText, int32_t aLength);
const char *ulnDbcGetSslCa(ulnDbc *aDbc);
const char *ulnDbcGetSslCaPath(ulnDbc *aDbc);
const char *ulnDbcGetSslCert(ulnDbc *aDbc);
const char *ulnDbcGetSslKey(ulnDbc *aDbc);
const char *ulnDbcGetSslCipher(ulnDbc *aDbc);
uint8_t     ulnDbcGetSslVerify(ulnDbc *aDbc);
int32_t ulnDbcSetSockRcvBufBlockRatio(struct ulnFnContext *aFnContext, uint32_t aRatio);
int32_t ulnDbcSetAttrSockRcvBufBlockRatio(struct ulnFnContext *aFnContext, uint32_t aRatio);
// The connection that XA work runs on in place of this handle: the handle itself unless
// it is enlisted in an XA connection.
ulnDbc    *ulnDbcSwitch(ulnDbc *aDbc);
vqp_bool_t ulnIsXaConnection(ulnDbc *aDbc);
// True while the handle stands in for an XA connection (the record's deletion ends it).
vqp_bool_t ulnDbcIsXaEnlisted(ulnDbc *aDbc);
vqp_bool_t ulnIsXaActive(ulnDbc *aDbc);

// Plain accessors.
void     ulnDbcSetPortNumber(ulnDbc *aDbc, uint32_t aPort);
uint32_t ulnDbcGetPortNumber(ulnDbc *aDbc);
void     ulnDbcSetConnType(ulnDbc *aDbc, uint32_t aConnType);
uint32_t ulnDbcGetConnType(ulnDbc *aDbc);
void     ulnDbcSetShardConnType(ulnDbc *aDbc, uint8_t aConnType);
uint8_t  ulnDbcGetShardConnType(ulnDbc *aDbc);
cmiConnectArg *ulnDbcGetConnectArg(ulnDbc *aDbc);
void     ulnDbcSetLoginTimeout(ulnDbc *aDbc, uint32_t aSeconds);
uint32_t ulnDbcGetLoginTimeout(ulnDbc *aDbc);
uint32_t ulnDbcGetConnectionTimeout(ulnDbc *aDbc);
void     ulnDbcSetAttrAutoIPD(ulnDbc *aDbc, uint8_t aValue);
uint8_t  ulnDbcGetAttrAutoIPD(ulnDbc *aDbc);
void     ulnDbcSetAttrFetchAheadRows(ulnDbc *aDbc, uint32_t aRows);
uint32_t ulnDbcGetAttrFetchAheadRows(ulnDbc *aDbc);
void     ulnDbcSetPrivilege(ulnDbc *aDbc, uint32_t aPrivilege);
uint32_t ulnDbcGetPrivilege(ulnDbc *aDbc);
void     ulnDbcSetLongDataCompat(ulnDbc *aDbc, uint8_t aValue);
uint8_t  ulnDbcGetLongDataCompat(ulnDbc *aDbc);
void     ulnDbcSetAnsiApp(ulnDbc *aDbc, uint8_t aValue);
void     ulnDbcSetTraceLog(ulnDbc *aDbc, uint32_t aLevel);
uint32_t ulnDbcGetTraceLog(ulnDbc *aDbc);

// Statement client ids. A sequence number at or above ULN_DBC_MAX_STMT is a broken
// invariant.
void       ulnDbcInitUsingCIDSeq(ulnDbc *aDbc);
vqp_bool_t ulnDbcCheckUsingCIDSeq(ulnDbc *aDbc, uint32_t aCIDSeq);
void       ulnDbcSetUsingCIDSeq(ulnDbc *aDbc, uint32_t aCIDSeq);
void       ulnDbcClearUsingCIDSeq(ulnDbc *aDbc, uint32_t aCIDSeq);
// The next free client id (not marked used); 0 without a session. With every sequence
// number in use the search ends after one pass: -1 and *aCID untouched.
int32_t    ulnDbcGetNextStmtCID(ulnDbc *aDbc, uint32_t *aCID);

// Parts of the connection that other modules own (failover, shard client, XA, fetch
// auto-tuning); interim forms live in ulnDbcPending.cpp until those modules land.
void       ulnFailoverInitialize(ulnDbc *aDbc);
void       ulnFailoverFinalize(ulnDbc *aDbc);
void       ulnShardDbcContextInitialize(ulnDbc *aDbc);
vqp_bool_t ulnFetchIsAutoTunedSockRcvBuf(ulnDbc *aDbc);
// Session failover of a call whose link was lost: 0 when the session moved to another
// server, -1 when it did not (then the caller reports the link's error).
int32_t    ulnFailoverDoSTF(struct ulnFnContext *aFnContext);

// A statement in a state above S7 (waiting for data or executing) keeps a disconnect, the
// end of the transaction and a switch of autocommit out. Read from mBusyStmtCount; where
// assertions are on, checked against a walk of the statements.
vqp_bool_t ulnDbcHasBusyStmt(ulnDbc *aDbc);

// Switches off the connection attribute whose property the server refused.
int32_t ulnSetConnectAttrOff(struct ulnFnContext *aFnContext, ulnDbc *aDbc, uint32_t aPropertyId);
