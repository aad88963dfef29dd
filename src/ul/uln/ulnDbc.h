// The connection handle. The fields below are those the call frame, the diagnostics and
// the state functions read, in the record's order; the connection's own module inserts the
// rest of the record's fields around them.
#pragma once

#include "ul/uln/ulnObject.h"
#include "ul/uln/ulnPtContext.h"

struct ulnEnv;
struct ulnStmt;
struct ulnDesc;

typedef struct ulnDbc {
    ulnObject      mObj;
    struct ulnEnv *mParentEnv;
    cmiLink       *mLink;
    uint8_t        mIsConnected;       // 1 while the logical connection stands
    uint32_t       mIPCDASleepTime;
    uint32_t       mCmiLinkImpl;       // the communication layer's link kind; 5 is IPCDA
    ulnPtContext   mPtContext;
    uint32_t       mPrivilege;         // 1 = SYSDBA
    vqlListNode    mStmtList;
    uint32_t       mStmtCount;
    vqlListNode    mDescList;
    uint32_t       mDescCount;
    uint8_t        mAutoCommit;        // 255 unset, 0 manual commit, 1 autocommit
    int64_t        mConnectionTimeoutUsec;
    uint32_t       mForceUnlock;       // FORCE_UNLOCK
} ulnDbc;

// The connection that XA work runs on in place of this handle (the handle itself unless
// it is enlisted in an XA connection).
ulnDbc *ulnDbcSwitch(ulnDbc *aDbc);

// 1 when LOB columns are described as the long types (long-data compatibility).
uint8_t ulnDbcGetLongDataCompat(ulnDbc *aDbc);

// The connection's children: statements (counted, given their parent) and explicit
// descriptors. Remove: -1 when the list is empty.
void    ulnDbcAddStmt(ulnDbc *aDbc, struct ulnStmt *aStmt);
int32_t ulnDbcRemoveStmt(ulnDbc *aDbc, struct ulnStmt *aStmt);
void    ulnDbcAddDesc(ulnDbc *aDbc, struct ulnDesc *aDesc);
int32_t ulnDbcRemoveDesc(ulnDbc *aDbc, struct ulnDesc *aDesc);
// What a new statement takes from its connection.
int32_t ulnDbcGetAttrFetchAheadRows(ulnDbc *aDbc);
uint8_t ulnDbcGetAttrDeferPrepares(ulnDbc *aDbc);

// A statement in a state above S7 (waiting for data or executing) keeps a disconnect out.
vqp_bool_t ulnDbcHasBusyStmt(ulnDbc *aDbc);

// Switches off the connection attribute whose property the server refused.
int32_t ulnSetConnectAttrOff(struct ulnFnContext *aFnContext, ulnDbc *aDbc, uint32_t aPropertyId);

// Shard client: the shard meta number of the connection and of its linked shard
// connection rises to aNumber when that is larger; a node failure marks both.
void ulsdRaiseShardMetaNumber(ulnDbc *aDbc, uint64_t aNumber);
void ulsdMarkShardNodeFailure(ulnDbc *aDbc);
int32_t ulsdCallbackShardPrepareResultInternal(struct ulnFnContext *aFnContext, uint8_t aReadOnly);
