// The shard client's pieces for a shard coordinator in the application's process.
//
// Who calls: a coordinator (this header is its interface; nothing is exported) adds
// deferred calls to the statement and connection handles of its nodes; the driver runs a
// statement's list between the flush and the read of each request (ulnFlushAndReadProtocol)
// and a connection's list between the flush and the read of a transaction or savepoint
// request (ulnEndTran.cpp) and of the shard transactions below, so the nodes work at once.
// The coordinator also prepares and ends a pending transaction per node in two phases,
// rolls back a node's last statement, and exchanges values in the data-type modules'
// in-memory form (parameters of type 30000 + m, output parameters, row-buffer mode).
//
// Invariants: a handle's deferred list is used only by the thread working on that handle;
// nodes are freed only by ulsdRemoveCallback, which empties every list still pointing at
// them (so the coordinator removes nodes before it frees a handle they hang on). A node never waits on a list of its own connection (refused when added to its own
// handle's list, refused when a walk meets it inside a call on that connection): the list
// runs under that connection's lock, mid-exchange. The shard transactions run under the
// connection's lock (taken by their call frame); the partial rollback enters no frame and
// takes the connection's lock for its exchange itself.
#pragma once

#include <cstdint>

#include "ul/uln/ulnBind.h"
#include "ul/uln/ulnNeighbours.h"

struct ulnDbc;
struct ulnStmt;
struct ulnFnContext;
struct ulnPtContext;
struct ulnDescRec;
struct ulnColumn;

enum ulsdCallbackKind : int32_t {
    ULSD_CALLBACK_PREPARE = 1,
    ULSD_CALLBACK_EXECUTE_ROWS = 2,  // execute into a row buffer
    ULSD_CALLBACK_EXECUTE_MT = 3,    // execute in row-buffer mode without a buffer
    ULSD_CALLBACK_EXECUTE = 4,
    ULSD_CALLBACK_PREPARE_TRAN = 5,  // shard prepare of the connection's transaction
    ULSD_CALLBACK_END_TRAN = 6,
};

// An end of transaction that has not run yet.
#define ULSD_CALLBACK_NOT_RUN  ((int16_t)-1111)
// The result of a number no node has.
#define ULSD_CALLBACK_NO_NODE  ((int16_t)100)

typedef struct ulsdCallbackNode {
    int32_t                  mKind;
    int32_t                  mIndex;   // the node it went in front of plus one; 0 first
    int32_t                  mNumber;  // the coordinator's number for it
    int16_t                  mResult;
    struct ulnStmt          *mStmt;    // kinds 1 to 4
    struct ulnDbc           *mDbc;     // kinds 5 and 6
    uint64_t                 mArgs[5];
    struct ulsdCallbackNode *mNext;
    struct ulsdCallbackNode **mList;  // the list it was added to (emptied by the remove)
} ulsdCallbackNode;

// Adding (each puts the node in front of *aList; -1 with 0x5121408a when out of memory).
int32_t ulsdPrepareAddCallback(int32_t aNumber, struct ulnStmt *aStmt, char *aText, int32_t aLength,
                               ulsdCallbackNode **aList);
int32_t ulsdExecuteForMtDataRowsAddCallback(int32_t aNumber, struct ulnStmt *aStmt, uint8_t *aRowBuffer,
                                            uint32_t aRowLength, uint32_t *aOffsets, uint32_t *aSizes,
                                            uint16_t aColumnCount, ulsdCallbackNode **aList);
int32_t ulsdExecuteForMtDataAddCallback(int32_t aNumber, struct ulnStmt *aStmt, ulsdCallbackNode **aList);
int32_t ulsdExecuteAddCallback(int32_t aNumber, struct ulnStmt *aStmt, ulsdCallbackNode **aList);
int32_t ulsdPrepareTranAddCallback(int32_t aNumber, struct ulnDbc *aDbc, uint32_t aXidLength, uint8_t *aXid,
                                   uint8_t *aReadOnly, ulsdCallbackNode **aList);
int32_t ulsdEndTranAddCallback(int32_t aNumber, struct ulnDbc *aDbc, int16_t aCompletionType,
                               ulsdCallbackNode **aList);

// Running, finding, removing (the statement's and the connection's runs, which the
// driver calls, are in its seam, ul/uln/ulnNeighbours.h, as are the marks of a node's
// error reply and the value copies the driver reaches).
void    ulsdDoCallback(ulsdCallbackNode *aNode);
void    ulsdReDoCallback(ulsdCallbackNode *aNode);
int16_t ulsdGetResultCallback(int32_t aNumber, ulsdCallbackNode *aList, uint8_t aReDo);
void    ulsdRemoveCallback(ulsdCallbackNode *aList);
// The list head a node of the statement or connection hangs on.
ulsdCallbackNode **ulsdStmtCallList(struct ulnStmt *aStmt);
ulsdCallbackNode **ulsdDbcCallList(struct ulnDbc *aDbc);

// Row-buffer execution. A column count or number is checked with ulsdRowColumnsFit
// against the statement's offset and size arrays, which it indexes.
bool    ulsdRowColumnsFit(const struct ulnStmt *aStmt, uint32_t aColumns);
int16_t ulsdExecuteForMtData(struct ulnStmt *aStmt);
int16_t ulsdExecuteForMtDataRows(struct ulnStmt *aStmt, uint8_t *aRowBuffer, uint32_t aRowLength,
                                 uint32_t *aOffsets, uint32_t *aSizes, uint16_t aColumnCount);

// Shard transactions (completion 0 commit, 1 rollback).
int16_t ulsdShardPrepareTran(struct ulnDbc *aDbc, uint32_t aXidLength, uint8_t *aXid, uint8_t *aReadOnly);
int16_t ulsdShardEndPendingTran(struct ulnDbc *aDbc, uint32_t aXidLength, uint8_t *aXid, int16_t aCompletionType);
int32_t ulsdShardPrepareTranMain(struct ulnFnContext *aFnContext, struct ulnDbc *aDbc, uint32_t aXidLength,
                                 uint8_t *aXid);
int32_t ulsdShardEndPendingTranMain(struct ulnFnContext *aFnContext, struct ulnDbc *aDbc, uint32_t aXidLength,
                                    uint8_t *aXid, int16_t aCompletionType);
int32_t ulsdShardPrepareRequest(struct ulnFnContext *aFnContext, struct ulnPtContext *aPtContext,
                                uint32_t aXidLength, uint8_t *aXid);
int32_t ulsdShardEndPendingTxRequest(struct ulnFnContext *aFnContext, struct ulnPtContext *aPtContext,
                                     uint32_t aXidLength, uint8_t *aXid, int16_t aCompletionType);
int32_t ulsdEndPendingTxCheckArgs(struct ulnFnContext *aFnContext, int16_t aCompletionType);
int16_t ulsdnStmtShardStmtPartialRollback(struct ulnDbc *aDbc);
int32_t ulsdnStmtShardStmtPartialRollbackRequest(struct ulnFnContext *aFnContext, struct ulnPtContext *aPtContext);

// Values in the data-type modules' in-memory form.
ulnCTYPE ulsdTypeGetDefault_UserType(int16_t aSQLType);
int32_t  ulsdParamMTDDataCopyToStmt(struct ulnStmt *aStmt, struct ulnDescRec *aDescRecApd,
                                    struct ulnDescRec *aDescRecIpd, uint8_t *aValue);
