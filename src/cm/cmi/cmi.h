// The communication layer's interface to the driver.
//
// The driver allocates and frees links, registers the sessions of its cancel path and
// talks to the server through protocol contexts; everything it needs of the layer goes
// through the cmi functions declared here. Each returns 0 or -1 with a section-7 error
// in the thread's error record (the link's own error passed on as it is).
#pragma once

#include <cstdint>

#include "cm/cmn/cmn.h"
#include "cm/cmp/cmpArgDB.h"
#include "cm/cmp/cmpArgRP.h"
#include "core/vqp/vqp.h"

/* ==== Links, sessions and dispatchers ==== */

// The driver's name for "no transport chosen yet"; never passed to the link functions.
#define CMI_LINK_IMPL_INVALID 7

typedef cmnLink     cmiLink;
typedef cmnLinkPeer cmiLinkPeer;

// A session: owned by its caller, registered with cmiAddSession and removed with
// cmiRemoveSession before the record goes away. The id (page * 512 + slot) is never 0
// while registered; it is reused by later sessions once removed.
struct cmiSession {
    cmnLinkPeer *mLink;           // bound peer link, null until bound
    void        *mOwner;
    uint16_t     mSessionID;      // 0 while not registered
    uint8_t      mBaseVersion;    // negotiated base protocol version; 0 when added
    uint8_t      mModuleID;       // 1 db, 2 rp
    uint8_t      mModuleVersion;  // negotiated module version; 0 when added
};

vqp_bool_t cmiIsSupportedLinkImpl(int32_t aImpl);
int cmiAllocLink(cmiLink **aLink, int32_t aType, int32_t aImpl);
int cmiFreeLink(cmiLink *aLink);
int cmiCloseLink(cmiLink *aLink);
int cmiWaitLink(cmiLink *aLink, int64_t aTimeout);
int cmiListenLink(cmiLink *aLink, cmiListenArg *aListenArg);
// Stores the accepted link in *aLinkPeer only on success.
int cmiAcceptLink(cmiLink *aLink, cmiLink **aLinkPeer);
int cmiGetLinkInfo(cmiLink *aLink, char *aBuffer, uint32_t aBufferSize, int32_t aKey);
// The four buffer-size calls succeed doing nothing on kinds without such a buffer.
int cmiGetLinkSndBufSize(cmiLink *aLink, int32_t *aSndBufSize);
int cmiSetLinkSndBufSize(cmiLink *aLink, int32_t aSndBufSize);
int cmiGetLinkRcvBufSize(cmiLink *aLink, int32_t *aRcvBufSize);
int cmiSetLinkRcvBufSize(cmiLink *aLink, int32_t aRcvBufSize);
int cmiCheckLink(cmiLink *aLink, vqp_bool_t *aIsClosed);
int cmiShutdownLink(cmiLink *aLink, int32_t aDirection);

// aModuleID: 1 db or 2 rp; "Unknown module" above 2, module 0 is a broken invariant.
int cmiAddSession(cmiSession *aSession, void *aOwner, uint8_t aModuleID);
int cmiRemoveSession(cmiSession *aSession);
// A null link unbinds; binding over a bound link or binding a listening link fails.
int cmiSetLinkForSession(cmiSession *aSession, cmiLink *aLink);
int cmiGetLinkForSession(cmiSession *aSession, cmiLink **aLink);

/* ==== end of Links, sessions and dispatchers ==== */

/* ==== Protocol modules, operation codes and callback tables ==== */

// The operation being read or written: its code, the argument finaliser still owed
// (cmpArgNULL when none) and its fields in decoded form: mBASE<Op>, mDB<Op>, mRP<Op>.
struct cmiProtocol {
    uint8_t        mOpID;
    cmpArgFinalizeFunction mFinalizeFunction;
    union {
        cmpArgBASEError     mBASEError;
        cmpArgBASEHandshake mBASEHandshake;
        CMP_ARG_DB_UNION_MEMBERS
        CMP_ARG_RP_UNION_MEMBERS
    } mArg;
};

// Registers a reply callback for a db (1) or rp (2) operation code; a null callback
// restores cmpCallbackNULL. "Invalid module" for another module, "Invalid operation"
// for a code at or above the module's mOpMax; the table is then unchanged. Takes no
// lock: registration happens at start, before any context exists.
int cmiSetCallback(uint8_t aModuleID, uint8_t aOpID, cmpCallbackFunction aCallback);

// The name of an operation; the caller passes codes up to the module's bound, whose name
// is the last entry. A module id above 2 is a broken invariant.
const char *cmiGetOpName(uint32_t aModuleID, uint32_t aOpID);

// Sets the code and the owed finaliser and runs the module's argument initialiser; when
// that fails nothing is owed and the result is -1.
int  cmiInitializeProtocol(cmiProtocol *aProtocol, cmpModule *aModule, uint8_t aOpID);
// Runs the owed finaliser; on success nothing is owed any more.
int  cmiFinalizeProtocol(cmiProtocol *aProtocol);
void cmiInitializeProtocolNullFinalization(cmiProtocol *aProtocol);

/* ==== end of Protocol modules, operation codes and callback tables ==== */

/* ==== Protocol context, sending and reply dispatch ==== */

// A protocol context is the state of one conversation over one peer link: the block
// being filled with requests, the block holding the packet received last, both headers,
// the 31-bit sequence numbers (running on across messages, wrapping to 0), the queue of
// framed blocks still waiting to be sent, and the owner handed to reply callbacks.
//
// A context is used by one thread at a time (the driver holds its connection's lock
// around every call); nothing here takes a lock but the link's pool. Blocks come from
// and go back to the link's pool. The write block always starts at cursor and data size
// 16 (the header space) after set-up and after every send.
//
// Reply callbacks read their operation's fields only through the bounded readers below
// (cmiReadUChar and the rest, the split readers for values that run into the next
// block): a length read from the peer can never take them past the block's data.

struct cmiProtocolContext {
    cmnLinkPeer        *mLink;
    cmiSession         *mSession;          // null after set-up; read by the base handshake answer
    cmpModule          *mModule;           // db for every context of this client
    cmbBlock           *mReadBlock;        // the packet received last
    cmbBlock           *mWriteBlock;       // requests being written
    uint8_t             mReadBlockQueued;  // field-by-field path: the read block is on mReadBlockList
    cmpHeader           mReadHeader;
    cmpHeader           mWriteHeader;      // sign, sequence number, flags, session id of the next packet
    cmpMarshalState     mMarshalState;     // field-by-field reader's resume state
    cmiProtocol         mProtocol;         // handed to every callback
    vqlListNode         mReadBlockList;    // field-by-field path: blocks still referenced
    vqlListNode         mWriteBlockList;   // framed blocks not sent yet, oldest first
    uint32_t            mListLength;       // blocks in mWriteBlockList
    uint32_t            mNextReadSeq;      // sequence number expected next (31 bits)
    uint8_t             mIsDisconnect;     // 1: every receive fails with "Connection closed"
    void               *mOwner;            // third argument of every callback
    uint8_t             mCompress;         // 1: compress every block sent
    void               *mSimpleQueryDataBlock;  // IPCDA only: the channel's part of the data area
    uint32_t            mSimpleQueryDataSize;   // IPCDA only: bytes of mSimpleQueryDataBlock
};

// Bound on queued unsent blocks per context, compared unsigned; UINT32_MAX (the driver's
// -1) means none. Set by the layer's first start.
extern uint32_t gMaxPendingList;

#define CMI_BLOCK_HEADER_SIZE      CMP_HEADER_SIZE
#define CMI_IPCDA_SPLIT_WRITE_MAX  32767u  // IPCDA: a split write must end below this offset

int cmiMakeCmBlockNull(cmiProtocolContext *aContext);
// Sets the context up on a peer link for a module (the driver passes 1, db). -1 without
// a message when the link is null or the context already has a read block; -1 with the
// pool's error when a block cannot be had (the driver then frees the context).
int cmiAllocCmBlock(cmiProtocolContext *aContext, uint8_t aModuleID, cmiLink *aLink, void *aOwner);
// Sends unsent operations as the end of a message (its result ignored), then gives the
// write and the read block back to the pool, dropping anything still queued.
int cmiFreeCmBlock(cmiProtocolContext *aContext);
void    cmiSetProtocolContextLink(cmiProtocolContext *aContext, cmiLink *aLink);
int32_t cmiGetLinkImpl(cmiProtocolContext *aContext);
void    cmiEnableCompress(cmiProtocolContext *aContext);
void    cmiDisableCompress(cmiProtocolContext *aContext);

// Frames the write block and sends it; aIsEnd 1 ends the message (last-block bit, queued
// blocks all sent, the link's ReqComplete). A write block holding nothing sends nothing.
// A block whose send would block is queued while fewer than gMaxPendingList are. On
// failure the message's unsent blocks (the write block and everything queued) are
// dropped and the sequence number stays that of the first block dropped. The peer is
// waited for at most aTimeout microseconds to take each block (the block written now,
// then each queued block): a peer that stops reading fails the send with "Timed out".
int cmiSend(cmiProtocolContext *aContext, uint8_t aIsEnd, int64_t aTimeout = VQP_TIME_INFINITE);
// Appends aLength bytes, sending full blocks as non-final blocks of the message (each
// taken by the peer within aTimeout, as cmiSend).
int cmiSplitWrite(cmiProtocolContext *aContext, uint32_t aLength, const void *aSource,
                  int64_t aTimeout = VQP_TIME_INFINITE);
// Sends the block (end mark as given) when aNeeded more bytes would not fit.
int cmiCheckAndFlush(cmiProtocolContext *aContext, uint32_t aNeeded, uint8_t aIsEnd);

// Receives the blocks of one reply message and runs the module's callback for every
// operation in them with (context, mProtocol, mOwner, aUserContext). A failing callback's
// -1 is returned as is, the rest of the message unread.
int cmiRecv(cmiProtocolContext *aContext, void *aUserContext, int64_t aTimeout);
// Receives the next block of the current message into the read block (cursor 16),
// decompressed and sequence-checked; for callbacks whose values continue there.
int cmiRecvNext(cmiProtocolContext *aContext, int64_t aTimeout);
// Copy or skip aLength bytes at the read cursor, receiving further blocks while the
// value continues (a continuation resumes behind the new block's header).
int cmiSplitRead(cmiProtocolContext *aContext, uint64_t aLength, void *aDest, int64_t aTimeout);
int cmiSplitSkipRead(cmiProtocolContext *aContext, uint64_t aLength, int64_t aTimeout);
// Both fail with "Protocol marshal error" when the value runs past the message's last
// block. The most the rest of the current message can still hold: what is left of the
// read block, and, before the last block, at most CMI_READ_PROTOCOL_BLOCK_MAX full
// blocks more. A length from the peer is checked against it before anything is sized
// by that length.
uint64_t cmiReadLeftInMessage(const cmiProtocolContext *aContext);
// Reads aLength bytes like cmiSplitRead into a buffer of its own that grows with the
// bytes as they arrive, so an announced length costs no memory before its data; the
// caller frees *aDest with vqpMemFree. -1 without a buffer on failure.
int cmiSplitReadGrow(cmiProtocolContext *aContext, uint64_t aLength, uint8_t **aDest, int64_t aTimeout);

// Bounded readers of the read block at its cursor, integers big-endian. Each reads only
// inside the block's data: a value that does not lie wholly before mDataSize fails with
// "Protocol marshal error" and leaves the cursor where it was.
uint32_t cmiReadLeft(const cmiProtocolContext *aContext);  // bytes left behind the cursor
int cmiReadUChar(cmiProtocolContext *aContext, uint8_t *aValue);
int cmiReadUShort(cmiProtocolContext *aContext, uint16_t *aValue);
int cmiReadUInt(cmiProtocolContext *aContext, uint32_t *aValue);
int cmiReadULong(cmiProtocolContext *aContext, uint64_t *aValue);
int cmiReadBytes(cmiProtocolContext *aContext, void *aDest, uint32_t aLength);
int cmiSkipBytes(cmiProtocolContext *aContext, uint32_t aLength);

/* ==== end of Protocol context, sending and reply dispatch ==== */

/* ==== Field-by-field operation path ==== */

// The older path, on which an operation is written from its argument record by the
// module's marshal functions, one field at a time, in blocks of the older header layout
// (sign 6) whose sequence numbers restart at 0 for every message. Only the base module's
// handshake answers write on it in this client. Blocks come from the link's AllocBlock;
// the link's Send takes a block over and gives it back once sent.

// Frames and sends the write block; aIsEnd 1 ends the message. On failure every block of
// the message not yet sent is given back.
int cmiWriteBlock(cmiProtocolContext *aContext, uint8_t aIsEnd);
// Writes one operation, sending full blocks as it goes (a continuation block starts with
// the code again); the record's finaliser runs when it is written or has failed.
int cmiWriteProtocol(cmiProtocolContext *aContext, cmiProtocol *aProtocol);
// Sends what is written; with the end mark after earlier blocks of the message and
// nothing written since, an empty final block closes the message.
int cmiFlushProtocol(cmiProtocolContext *aContext, uint8_t aIsEnd);
// The release of a context whose peer speaks the older layout (from cmiFreeCmBlock).
int cmiFreeCmBlockLegacy(cmiProtocolContext *aContext);

// The read side. Received pieces point into the blocks they came in, so the blocks of an
// operation are kept on mReadBlockList until the operation has been consumed. One
// operation may hold at most CMI_READ_PROTOCOL_BLOCK_MAX blocks besides the one it
// starts in (64 MiB of 32 KiB blocks; its pieces are bounded with them, at most one per
// member and block): a peer that goes on past that fails the read with "Protocol marshal
// error". Any failure while reading an operation drops it whole: its finaliser runs, the
// listed blocks go back, the resume state is cleared and the rest of the block is not
// decoded. A refused header leaves nothing of its packet to decode either.
#define CMI_READ_PROTOCOL_BLOCK_MAX 2048u

// Receives the next block and adopts its header: the sequence number must be the one
// expected (each message starts at 0), the module id at most 2 ("Unknown module"); the
// answer's header takes the module, its version and the session ids crosswise.
int cmiReadBlock(cmiProtocolContext *aContext, int64_t aTimeout);
// Reads one whole operation into aProtocol, receiving blocks while its fields go on; each
// continuation block names the same module and repeats the operation code ("Invalid
// protocol sequence" otherwise).
int cmiReadProtocolInternal(cmiProtocolContext *aContext, cmiProtocol *aProtocol, int64_t aTimeout);
// Reads every operation of a message into mProtocol and runs the module's callback for
// each with (context, mProtocol, mOwner, aUserContext); a callback's non-zero result is
// returned as is.
int cmiReadProtocolAndCallback(cmiProtocolContext *aContext, void *aUserContext, int64_t aTimeout);
// Reads operations, answering those of the base module itself, and returns the first of
// another module in aProtocol; *aIsEnd tells whether its message is finished. The caller
// runs the record's finaliser (cmiFinalizeProtocol) before it calls again, which gives
// the blocks the record pointed into back.
int cmiReadProtocol(cmiProtocolContext *aContext, cmiProtocol *aProtocol, int64_t aTimeout, vqp_bool_t *aIsEnd);

/* ==== end of Field-by-field operation path ==== */

/* ==== Start and stop of the communication layer ==== */

// The layer is started once per process by the driver's initialisation and stopped by
// its finalisation; starts and stops nest through a count guarded by
// gCMInitMutexClient (created once under a once-control, never destroyed). The first
// start registers the layer's messages, creates the shared LOCAL and IPC block pools,
// prepares the shared-memory state, the session registry, the variable-piece pool and
// the callback tables, records the bound on queued blocks and loads the OpenSSL and
// InfiniBand libraries (a library that cannot be loaded only fails links of its kind);
// the last stop releases all of it. A failed start or stop leaves the layer failed for
// the rest of the process: count -1, every later start and stop returns -1.

struct cmnOpenssl;
extern cmnOpenssl *gOpenssl;  // the loaded OpenSSL library; null while not loaded

// aMaxPendingList: bound on queued blocks per context; -1 for none.
int  cmiInitialize(int32_t aMaxPendingList);
// A stop while the layer is not started changes nothing and returns 0.
int  cmiFinalize();
void cmiDestroy();
// Starts and stops not yet matched (the count); -1 once failed for good.
int32_t cmiGetInitCount();

/* ==== end of Start and stop of the communication layer ==== */

/* ==== Connect handshake, block compression and the IPCDA exchange ==== */

// Protocol 7.1.7: the version a client sends in its handshake and its connect properties.
#define CMI_PROTOCOL_MAJOR 7
#define CMI_PROTOCOL_MINOR 1
#define CMI_PROTOCOL_PATCH 7
static const uint64_t cmProtocolVersion =
    ((uint64_t)CMI_PROTOCOL_MAJOR << 48) | ((uint64_t)CMI_PROTOCOL_MINOR << 32) | (uint64_t)CMI_PROTOCOL_PATCH;

#define CMI_HANDSHAKE_SIZE          6     // the request: code, module, three versions, flags
#define CMI_HANDSHAKE_ERROR_MSG_MAX 2047  // most bytes taken of a refusal's message

// Connects the context's link (aOption goes to its SetOptions: the driver passes 13, a
// resetting close) and runs the db handshake, waiting at most aTimeout microseconds for
// each step. On success both sequence numbers start at 0 and the link is open. On
// failure the thread's error is the link's, the server's own refusal (its code and the
// first 2047 bytes of its message), "Invalid protocol sequence" for any other answer or
// "Invalid module"; the link is shut down and closed (unless its connect failed) and
// the context is marked disconnected.
int cmiConnect(cmiProtocolContext *aContext, cmiConnectArg *aConnectArg, int64_t aTimeout, int32_t aOption);
// Reads the handshake's answer at the read block's cursor: 0 when accepted; -1 with the
// server's refusal as the thread's error, or "Invalid protocol sequence".
int cmiConnectAnswer(cmiProtocolContext *aContext);
// The link's connect and handshake only; a failing handshake closes the link.
int cmiConnectWithoutData(cmiProtocolContext *aContext, cmiConnectArg *aConnectArg, int64_t aTimeout,
                          int32_t aOption);

// Whether a value of aSize bytes still goes into the current write block, keeping room
// for what follows it (the write block's cursor, 16 without a block).
#define CMI_CHECK_IN_LIMIT   32767u
#define CMI_CHECK_IN_RESERVE 856u
vqp_bool_t cmiCheckInVariable(cmiProtocolContext *aContext, uint32_t aSize);
vqp_bool_t cmiCheckInBinary(cmiProtocolContext *aContext, uint32_t aSize);
vqp_bool_t cmiCheckInBit(cmiProtocolContext *aContext, uint32_t aSize);
vqp_bool_t cmiCheckInNibble(cmiProtocolContext *aContext, uint32_t aSize);

// The IPCDA exchange. An IPCDA link gives the context two buffers of its channel in the
// server's channel area: the write buffer (requests) and the read buffer (replies). Each
// begins with this head, shared with the server, followed by the data (the first 16
// bytes of which stand for the packet header; operations start behind them). The block
// record's mData is set by each side in its own address space; the counters and flags
// are read and written only through acquire and release atomics, since the server works
// on the same buffers at the same time. Everything read from the head (the data size
// above all) is checked before it bounds a read.
struct cmiIPCDABufferHead {
    cmbBlock mBlock;
    uint32_t mOpCount;    // complete operations written so far
    uint32_t mWriteFlag;  // write buffer: 1 while the client fills it, 2 once complete
    uint32_t mReadFlag;   // read buffer: 2 idle (reply consumed); write buffer: 1 while taken
};
#define CMI_IPCDA_DATA_OFFSET (CMB_SHM_BUFFER_SIZE - CMB_BLOCK_IPCDA_SIZE)
static_assert(sizeof(cmiIPCDABufferHead) <= CMI_IPCDA_DATA_OFFSET, "the head fits before the data");

#define CMI_IPCDA_FLAG_TAKEN    1
#define CMI_IPCDA_FLAG_COMPLETE 2
#define CMI_IPCDA_FLAG_IDLE     2

// Points the context at its link's channel: write and read buffer, header signs 7 and
// the channel's part of the data area. -1 with "Connection closed" when the link holds
// no channel of an attached area.
int cmiInitIPCDABuffer(cmiProtocolContext *aContext);
// Waits for the server's reply in the read buffer and runs the module's callback for
// each operation as soon as the server counts it, until operation 82. Each wait tests in
// series (100000 tests, halving), asking the link whether the server is still there at
// the end of each series and at least every CMN_SHM_PRESENCE_EVERY_US, and then sleeping
// aSleepTime microseconds (when above 0); with aExpireCount above 0 at most aExpireCount
// * 1000 tests are made, and the whole reply is waited for at most aTimeout microseconds
// ("Timed out" either way). With the message queue, the wait for the reply's start
// blocks on it in short waits, looking at the reply and the server between them, for at
// most the link's queue time-out. The read buffer is handed back idle in every case.
int cmiRecvIPCDA(cmiProtocolContext *aContext, void *aUserContext, uint32_t aExpireCount, uint32_t aSleepTime,
                 int64_t aTimeout = VQP_TIME_INFINITE);
// Waits until the buffer's (null: the read buffer's) mReadFlag is no longer idle.
int cmiIPCDACheckReadFlag(cmiProtocolContext *aContext, cmbBlock *aBlock, uint32_t aSleepTime, uint32_t aExpireCount,
                          int64_t aTimeout = VQP_TIME_INFINITE);
// Waits until the server has taken the last request from the write buffer (its mReadFlag
// no longer taken), for at most aTimeout microseconds.
int cmiIPCDAWaitWriteBlock(cmiProtocolContext *aContext, int64_t aTimeout);
// The handshake reply: installs aLocalBlock over the read buffer (the read buffer saved
// in *aSavedBlock), waits for the first operation; 1 when it is there, 0 on failure.
// The waits end at aTimeout microseconds from the call ("Timed out").
int cmiIPCDAInitReadHandShakeResult(cmiProtocolContext *aContext, cmbBlock **aSavedBlock, cmbBlock *aLocalBlock,
                                    uint32_t *aConsumed, int64_t aTimeout = VQP_TIME_INFINITE);
// Consumes the rest of an accepted handshake reply and hands the read buffer back idle;
// 1 on success, 0 on failure (the buffer handed back all the same).
int cmiIPCDAHandShakeResultCallback(cmiProtocolContext *aContext, cmbBlock **aSavedBlock, uint32_t *aConsumed,
                                    int64_t aTimeout = VQP_TIME_INFINITE);
// Hands the read buffer back idle: puts the saved buffer back as the read block (when
// given), zeroes its count and marks it idle.
void cmiIPCDAReleaseRead(cmiProtocolContext *aContext, cmbBlock *aSavedBlock);
void cmiLinkPeerFinalizeCliReadForIPCDA(cmiProtocolContext *aContext);
// cmiConnect's db handshake over the shared buffers (the link connected and handshaken).
int cmiConnectIPCDA(cmiProtocolContext *aContext, int64_t aTimeout);

/* ==== end of Connect handshake, block compression and the IPCDA exchange ==== */
