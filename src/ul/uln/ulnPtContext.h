// The driver's protocol context: the communication layer's context of a connection and
// the driver's count of what it still has to send and read.
//
// Who calls: every driver call that talks to the server. A call initialises its
// connection's context, writes requests (ulnWrite*REQ, each ending in ulnWriteProtocol,
// which counts the replies the request will bring), flushes once, reads the one reply
// message (whose operations run the reply callbacks registered at driver start) and
// finalises the context. One context lives in each connection and serves its statements
// and descriptors; SQLCancel builds a temporary one for its second link. It is never
// allocated on its own and is used under the connection's lock only.
//
// Every function returns 0 or -1 after leaving a diagnostic on the call. A lost link is
// first handed to session failover; the failed call then reports either the
// communication error or that the session moved ("Failover success").
#pragma once

#include <cstdint>

#include "cm/cmi/cmi.h"

struct ulnFnContext;

#define ULN_CM_PROTOCOL_TABLE_SIZE 110

typedef struct ulnPtContext {
    int32_t            mNeedReadProtocol;  // replies still expected; 0: nothing to read
    uint8_t            mNeedFlush;         // requests written and not sent
    cmiProtocolContext mCmiPtContext;
    // Requests sent and not answered yet, by operation. A reply message answers what was
    // sent before it, so every count falls back to 0 when one has been read whole or has
    // failed; a reply that answers nothing counted here is a protocol error.
    uint16_t           mAwaited[ULN_CM_PROTOCOL_TABLE_SIZE];
    // Of those, the ones still owed the reply that ends them (ulnRequestAwaitsEnd): a
    // reply message read whole with one still owed lacks a reply, unless the server
    // reported an error in it (the requests after a failed one may go unanswered).
    uint16_t           mOwed[ULN_CM_PROTOCOL_TABLE_SIZE];
    // Requests the next reply message answers, by operation, and the replies taken from
    // it, by reply operation: a reply that comes once per request is counted against them.
    uint16_t           mSent[ULN_CM_PROTOCOL_TABLE_SIZE];
    uint16_t           mTaken[ULN_CM_PROTOCOL_TABLE_SIZE];
    // Rows the fetches sent may still bring, unless one of them let the server choose.
    uint64_t           mFetchRowsLeft;
    uint16_t           mUnboundedFetches;
    // The parameter rows of the list requests sent: the last one asked about and the last
    // one answered (both 0 while no list request waits).
    uint32_t           mListRowsAsked;
    uint32_t           mListRowsAnswered;
    bool               mErrorInReply;  // the message being read carries a server error
    // Operations of the message being read that reached ulnCallbackAwaited; a message
    // whose operations all went to other callbacks (a caller that installed its own) is
    // not checked for the replies it lacks.
    uint32_t           mRepliesRead;
} ulnPtContext;

// The protocol context a driver callback's communication context belongs to.
ulnPtContext *ulnPtContextOf(cmiProtocolContext *aContext);
// Forgets every awaited reply (a reply message was read or the read failed).
void ulnPtContextAwaitNothing(ulnPtContext *aPtContext);
// The request of operation aOpID just written is one the server answers with nothing.
void ulnPtContextNoReplyOwed(ulnPtContext *aPtContext, uint8_t aOpID);
// A fetch request just written asks for aRows rows (0: as many as the server chooses).
void ulnPtContextAwaitRows(ulnPtContext *aPtContext, uint32_t aRows);
// A list request just written carries parameter rows aFirst to aLast.
void ulnPtContextAwaitParamRows(ulnPtContext *aPtContext, uint32_t aFirst, uint32_t aLast);
// A reply the pending requests cannot get, or whose fields contradict what was asked:
// leaves 08S01 "Communication link failure. <aWhat>", marks the connection broken so
// nothing more is read from it, and returns -1 for the callback to return.
int ulnReplyRefuse(struct ulnFnContext *aFnContext, const char *aWhat);
// Checks a length the reply announces against what the rest of its message can still
// hold (cmiReadLeftInMessage) before anything is sized by it; refuses the reply with
// "The server announced <aWhat> longer than its reply." otherwise.
int32_t ulnReplyCheckLength(struct ulnFnContext *aFnContext, cmiProtocolContext *aContext, uint64_t aLength,
                            const char *aWhat);

// Replies that sending an operation adds to mNeedReadProtocol; -1 for operations the
// driver never sends.
typedef struct ulnCmProtocolRow {
    int32_t     mCount;
    const char *mName;
} ulnCmProtocolRow;

extern const ulnCmProtocolRow gUlnCmProtocolTable[ULN_CM_PROTOCOL_TABLE_SIZE];

// The largest signed 64-bit microsecond count: wait without limit.
#define ULN_TIMEOUT_INFINITE INT64_MAX

int32_t ulnInitializeProtocolContext(struct ulnFnContext *aFnContext, ulnPtContext *aPtContext);
// Opens the protocol context of a statement's connection: the connection, or null with
// SQL_INVALID_HANDLE set when the statement has none, or when the context did not open.
struct ulnDbc *ulnOpenStmtProtocolContext(struct ulnFnContext *aFnContext, struct ulnStmt *aStmt);
int32_t ulnWriteProtocol(struct ulnFnContext *aFnContext, ulnPtContext *aPtContext, cmiProtocol *aPacket);
int32_t ulnFlushProtocol(struct ulnFnContext *aFnContext, ulnPtContext *aPtContext);
int32_t ulnReadProtocol(struct ulnFnContext *aFnContext, ulnPtContext *aPtContext, int64_t aTimeout);
int32_t ulnReadProtocolIPCDA(struct ulnFnContext *aFnContext, ulnPtContext *aPtContext);
int32_t ulnReadProtocolAsync(struct ulnFnContext *aFnContext, ulnPtContext *aPtContext, int64_t aTimeout);
int32_t ulnFlushAndReadProtocol(struct ulnFnContext *aFnContext, ulnPtContext *aPtContext, int64_t aTimeout);
int32_t ulnFinalizeProtocolContext(struct ulnFnContext *aFnContext, ulnPtContext *aPtContext);

// The shared request block of an IPCDA link (the context's write block). A writer takes
// it before its request (waiting while the server still holds the previous message and
// failing with the link's diagnostic when the server is gone), each counted request
// publishes its data size and raises the block's operation counter, and the message ends
// with the closing operation 82 and the complete mark. Every request leaves room in the
// block for that closing byte.
bool    ulnIPCDABlockTaken(ulnPtContext *aPtContext);
int32_t ulnTakeIPCDABlock(struct ulnFnContext *aFnContext, ulnPtContext *aPtContext);
void    ulnCountIPCDARequest(ulnPtContext *aPtContext);
// aSetBlockSize: a flush also puts the block size back to the block's capacity.
void    ulnEndIPCDARequest(ulnPtContext *aPtContext, bool aSetBlockSize);
