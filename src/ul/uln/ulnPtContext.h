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

struct ulnDbc;
struct ulnFnContext;
struct ulnStmt;

#define ULN_CM_PROTOCOL_TABLE_SIZE 110

// What a parameter row may get back besides its result (ParamDataOutList): nothing, the
// values of its output parameters, or the locators its LOB parameters bound by value
// must be written through.
typedef enum ulnRowOutputs {
    ULN_ROW_OUTPUTS_NONE = 0,
    ULN_ROW_OUTPUTS_ALLOWED,
    ULN_ROW_OUTPUTS_OWED,
} ulnRowOutputs;

// One request written and what it still awaits (ulnPtContextReplies.cpp has the rules).
typedef struct ulnAwaited {
    struct ulnStmt *mStmt;        // the statement whose parameter rows it carries
    struct ulnStmt *mOwner;       // the application's statement whose call wrote it; null: none
    uint32_t        mSerial;      // the sequence number of the block its first byte went in
    uint16_t        mFrom;        // where in that block its bytes begin
    uint32_t        mMessage;     // the request message it goes out in
    uint32_t        mFirstRow;    // its parameter rows, 1-based; 0 when it carries none
    uint32_t        mLastRow;
    uint32_t        mNextRow;     // the first of them no result or error has answered yet
    uint32_t        mNextOutput;  // the first of them whose output values may still come
    uint32_t        mRowsLeft;    // a fetch: rows it may still bring (UINT32_MAX: the server chooses)
    uint8_t         mOpID;
    uint8_t         mAnswer;      // ulnAnswer (ulnPtContextReplies.cpp)
    uint8_t         mOutputs;     // ulnRowOutputs
    uint8_t         mFlags;       // answered at all, ended, begun
} ulnAwaited;

// The requests a statement's stopped execution left unsent, out of the write block.
typedef struct ulnHeldAside {
    struct ulnStmt *mStmt;      // the application's statement they belong to
    uint8_t        *mBytes;     // the requests as written
    uint32_t        mLength;
    ulnAwaited     *mAwaited;   // what they await, in the order written
    uint32_t        mAwaitedCount;
} ulnHeldAside;

// What may end an IPCDA message whose shared block is full (mRowsMayEndMessage): nothing
// (the request is refused), an execution's rows with more of them to come, or what it
// writes after its last row (the array's end mark, the columns' description, the fetch),
// after which no row comes to say how the call ends.
enum : uint8_t {
    ULN_ROWS_END_NO_MESSAGE = 0,
    ULN_ROWS_TO_COME = 1,
    ULN_ROWS_WRITTEN = 2,
};

typedef struct ulnPtContext {
    int32_t            mNeedReadProtocol;  // replies still expected; 0: nothing to read
    uint8_t            mNeedFlush;         // requests written and not sent
    cmiProtocolContext mCmiPtContext;
    // The requests written and not yet answered, in the order written; each carries the
    // number of the request message it goes out in. The server answers a message with
    // one reply message, so a reply answers requests of the oldest message sent only (a
    // prefetch's message is answered before the one written after it). The array is
    // the context's own memory (ulnPtContextRelease).
    ulnAwaited        *mAwaited;
    uint32_t           mAwaitedCount;
    uint32_t           mAwaitedCapacity;
    uint32_t           mOpenMessage;  // the number of the message being written
    // The reply message being read: it answers the first mReadCount requests, those
    // before mReadCursor are done with, and those from mExcusedFrom on (UINT32_MAX: none)
    // follow a request an error answered, so they may go unanswered.
    bool               mReading;
    uint32_t           mReadCount;
    uint32_t           mReadCursor;
    uint32_t           mExcusedFrom;
    // Parameter rows a server answered ahead of an earlier row still unanswered (it may
    // report its rows in any order), then the rows whose LOB locators a later row's came
    // before: two planes of a bit per row of request mAheadOf of the message being read
    // (UINT32_MAX: none), from its first row. Only the request being answered has such
    // rows: a reply to a later one passes over it. The context's own memory.
    uint8_t           *mAhead;
    uint32_t           mAheadBytes;
    uint32_t           mAheadOf;
    // Operations of the message being read that reached ulnCallbackAwaited; a message
    // whose operations all went to other callbacks (a caller that installed its own) is
    // not checked for the replies it lacks.
    uint32_t           mRepliesRead;
    // Reading what the server sent before it closed the link (ulnPtContextReadParting):
    // its ErrorResult tells why, whichever request it names.
    bool               mParting;
    // An execution is writing its parameter rows, or what follows them (ULN_ROWS_*): on an
    // IPCDA link, a request its shared block has no room left for ends the message written
    // so far, whose replies are read before the block is taken again
    // (ulnExecEndMessageForRows).
    uint8_t            mRowsMayEndMessage;
    // Requests of statements waiting for data at execution, set aside while other calls
    // use the link (ulnPtContextHeld.cpp); the context's own memory.
    ulnHeldAside      *mAside;
    uint32_t           mAsideCount;
    uint32_t           mAsideCapacity;
} ulnPtContext;

// The protocol context a driver callback's communication context belongs to.
ulnPtContext *ulnPtContextOf(cmiProtocolContext *aContext);
// Room for aCount more awaited requests; false when there is no memory for them.
bool ulnPtContextReserve(ulnPtContext *aPtContext, uint32_t aCount);
// Remembers the request of operation aOpID just written (aReplies: the table counts a
// reply for it); -1 with HY001 when there is no memory to remember it.
int32_t ulnPtContextAwait(struct ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint8_t aOpID, bool aReplies);
// The request just written is one the server answers with nothing (an error at most).
void ulnPtContextNoReplyOwed(ulnPtContext *aPtContext, uint8_t aOpID);
// The fetch request just written asks for aRows rows (0: as many as the server chooses).
void ulnPtContextAwaitRows(ulnPtContext *aPtContext, uint32_t aRows);
// The request just written carries parameter rows aFirst to aLast (1-based) of aStmt,
// each answered once, in order, by a result or an error (unless it is answered with
// nothing), and each getting aOutputs (ulnRowOutputs) before its result.
void ulnPtContextAwaitParamRows(ulnPtContext *aPtContext, struct ulnStmt *aStmt, uint32_t aFirst, uint32_t aLast,
                                uint8_t aOutputs);
// Whether a request of the message being written is one a reply answers, so that the
// server sends a reply message for it.
bool ulnPtContextMessageAnswered(const ulnPtContext *aPtContext);
// The message written so far was sent (a flush): later requests go in the next one. A
// message of requests no reply answers is forgotten, since no reply message comes.
void ulnPtContextMessageSent(ulnPtContext *aPtContext);
// The requests of the message being written never left: nothing answers them.
void ulnPtContextForgetUnsent(ulnPtContext *aPtContext);
// aStmt is freed: the rows of its requests still awaited no longer have a status to set,
// and what it wrote and left unsent belongs to no statement (it goes with the next
// message); its requests set aside go nowhere.
void ulnPtContextForgetStatement(ulnPtContext *aPtContext, struct ulnStmt *aStmt);
// Forgets every awaited reply (the session is gone or moved).
void ulnPtContextAwaitNothing(ulnPtContext *aPtContext);
// The request just written began at aFrom of the block numbered aSerial.
void ulnPtContextRequestStart(ulnPtContext *aPtContext, uint16_t aFrom, uint32_t aSerial);
// The application's statement a call works for (a hidden rowset statement's keyset
// statement); null for a call on a connection or a descriptor.
struct ulnStmt *ulnPtContextCaller(const struct ulnFnContext *aFnContext);

// Requests held for a statement waiting for data at execution (ulnPtContextHeld.cpp).
// A call that stops for data may leave the requests it wrote unsent in the write block
// (PDO_DEFER_PROTOCOLS, or the shared block of an IPCDA link), for the call that gives the
// data to send them with its own. No other call sends, reads or drops them:
//  - ulnPtContextClaim, run before a call writes, sends or reads: another statement's held
//    requests are set aside, whole (HY010 when a block of them already left: the server is
//    reading that message until its end comes); the held requests of the statement the
//    call goes on with (SQLParamData, SQLPutData, or the call that stopped) are put back.
//  - ulnPtContextAdoptHeld, run when a call that goes on with the execution (SQLParamData,
//    SQLPutData) opens the context: the held requests still in the write block are that
//    call's to send and to read the replies of, whatever it ends with.
//  - ulnPtContextDropHeld: the execution ends without its data (SQLCancel, a refused
//    piece, the statement freed): its held requests never go, the parameter rows they
//    carry did not run, and the descriptions among them go again with the statement's
//    next execution. A set of them part of which left is sent and answered now.
//  - ulnPtContextDiscardHeld: the session is gone; nothing held goes anywhere.
int32_t ulnPtContextClaim(struct ulnFnContext *aFnContext, ulnPtContext *aPtContext);
void    ulnPtContextAdoptHeld(struct ulnFnContext *aFnContext, ulnPtContext *aPtContext);
int32_t ulnPtContextDropHeld(struct ulnFnContext *aFnContext, ulnPtContext *aPtContext, struct ulnStmt *aStmt);
void    ulnPtContextDiscardHeld(ulnPtContext *aPtContext);
// A call failed with requests written into the taken shared block of an IPCDA link: the
// block goes back unsent (ulnDropIPCDARequest), and the parameter rows its requests
// carry, the held ones of a statement that stopped for data included, never ran.
void    ulnPtContextDropUnsentIPCDA(ulnPtContext *aPtContext);
// aStmt is freed: its requests set aside go nowhere.
void    ulnPtContextForgetAside(ulnPtContext *aPtContext, struct ulnStmt *aStmt);
// The replies sending operation aOpID adds to mNeedReadProtocol on aDbc's link.
int32_t ulnPtContextRepliesOf(const struct ulnDbc *aDbc, uint8_t aOpID);
// Whether aDbc's link acknowledges a request of operation aOpID that the other links
// leave unanswered; the acknowledgment follows the request's error, if it has one.
bool    ulnPtContextAcknowledges(const struct ulnDbc *aDbc, uint8_t aOpID);
// Forgets every awaited reply and frees the context's memory for them.
void ulnPtContextRelease(ulnPtContext *aPtContext);
// A reply message is about to be read: it answers the oldest message sent, or, unless
// aSentOnly, the one being written (a shared-memory link ends its message by reading).
void ulnPtContextBeginReply(ulnPtContext *aPtContext, bool aSentOnly);
// The reply message was read whole: every request it answers must have had its answer,
// unless an error excused it. Forgets the message's requests; -1 after refusing the
// reply for the first answer it lacks.
int32_t ulnPtContextEndReply(struct ulnFnContext *aFnContext, ulnPtContext *aPtContext);
// Reading the reply failed (the link, or a reply refused), or the link failed while a
// message was sent: the parameter rows still awaiting their answer have an unknown
// outcome, and nothing more is awaited.
void ulnPtContextReplyFailed(ulnPtContext *aPtContext);
// The server closed the link: reads and dispatches what it sent before, with no time
// limit. An ErrorResult among it is recorded whatever request it names (the server's
// reason for closing need not answer a pending one); other replies are matched as ever.
void ulnPtContextReadParting(struct ulnFnContext *aFnContext, ulnPtContext *aPtContext);
// A reply the pending requests cannot get, or whose fields contradict what was asked:
// leaves 08S01 "Communication link failure. <aWhat>", marks the connection broken so
// nothing more is read from it (ulnReplyStopReading), and returns -1 for the callback
// to return.
int ulnReplyRefuse(struct ulnFnContext *aFnContext, const char *aWhat);
// Marks the connection of a reply that cannot be read on broken (not for SQLCancel,
// whose second link closes with the call).
void ulnReplyStopReading(struct ulnFnContext *aFnContext);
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
int32_t ulnReadProtocolIPCDA(struct ulnFnContext *aFnContext, ulnPtContext *aPtContext, int64_t aTimeout);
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
// Gives the shared block back as it was before it was taken, its requests unsent: the
// end of a call that wrote requests but never sent them (a later request was refused).
void    ulnDropIPCDARequest(ulnPtContext *aPtContext);
// The last aOps requests of the taken block, from aFrom on, leave it (set aside or
// dropped); the block stays taken.
void    ulnUnwriteIPCDARequests(ulnPtContext *aPtContext, uint16_t aFrom, uint32_t aOps);
// aOps requests of aLength bytes set aside before go back at the taken block's cursor.
void    ulnRewriteIPCDARequests(ulnPtContext *aPtContext, const uint8_t *aBytes, uint32_t aLength, uint32_t aOps);
