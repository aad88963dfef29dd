// Protocol of the communication layer: the packet header.
//
// Every packet on a stream link starts with a 16-byte header in bytes 0-15 of its block:
// sign, reserved byte, payload length, sequence number (bit 31 marks the last block of a
// message), flags (bit 0: compressed payload), then either the session id and a reserved
// 32-bit word (current layout, sign 7) or module id, module version and the source and
// target session ids (older layout, sign 6). All integers are big-endian.
//
// The protocol context writes the header just before a block is sent; a link's receive
// decodes it as soon as 16 bytes of a packet are in. A link decides its peer's layout
// from the first header it accepts and keeps it (the packet type); a packet of the other
// layout later on is a header error. Records are used by one
// thread at a time.
#pragma once

#include <cstdint>

#include "cm/cmb/cmb.h"

/* ==== Packet header ==== */

#define CMP_HEADER_SIZE           16
#define CMP_HEADER_SIGN_CURRENT   7
#define CMP_HEADER_SIGN_LEGACY    6
#define CMP_HEADER_SERIAL_LAST    0x80000000u // bit of mSerialNo: last block of a message
#define CMP_HEADER_SERIAL_MASK    0x7FFFFFFFu
#define CMP_HEADER_FLAG_COMPRESSED 0x0001u

// Values of a link's packet type: the layout of the headers its peer sends.
#define CMP_PACKET_TYPE_LEGACY    0   // sign 6
#define CMP_PACKET_TYPE_CURRENT   1   // sign 7
#define CMP_PACKET_TYPE_UNKNOWN   255 // no header read yet

// The decoded header; 16 bytes in memory as on the wire.
struct cmpHeader {
    uint8_t  mHeaderSign;
    uint8_t  mReserved;
    uint16_t mPayloadLength;
    uint32_t mSerialNo;
    uint16_t mFlags;
    union {
        struct __attribute__((packed)) {
            uint16_t mSessionID;
            uint32_t mReserved2;
        } mLayout7;
        struct {
            uint8_t  mModuleID;
            uint8_t  mModuleVersion;
            uint16_t mSourceSessionID;
            uint16_t mTargetSessionID;
        } mLayout6;
    };
};
static_assert(sizeof(cmpHeader) == CMP_HEADER_SIZE, "the header is 16 bytes in memory as on the wire");

int cmpHeaderInitialize(cmpHeader *aHeader);

// Encodes aHeader into bytes 0-15 of the block; the block's cursor must equal its data
// size, the end of the packet, which gives the payload length. Cursor and size stay.
int cmpHeaderWrite(cmpHeader *aHeader, cmbBlock *aBlock);

// Describes the peer of a link for the header error's message (at most aSize bytes with
// the terminator); 0 or -1.
typedef int (*cmpHeaderPeerInfoFunc)(void *aLink, char *aBuffer, uint32_t aSize);

// Decodes the first 16 bytes of a received block and leaves its cursor at 16. The layout
// is decided by *aPacketType (the link's packet type), which the first accepted header
// sets for good. A short block, an unknown sign, a sign of the other layout once the
// link has one, or a payload longer than the block can hold fail with "Protocol header
// error.(<0%s>)" carrying the peer's description, and leave *aPacketType as it was.
int cmpHeaderReadPacket(int32_t *aPacketType, cmpHeader *aHeader, cmbBlock *aBlock,
                        cmpHeaderPeerInfoFunc aPeerInfo, void *aLink);

// The same for a link's receive: the link's mPacketType decides the layout, and its
// GetInfo (key 0) describes the peer in the error.
struct cmnLinkPeer;
int cmpHeaderRead(cmnLinkPeer *aLink, cmpHeader *aHeader, cmbBlock *aBlock);

inline vqp_bool_t cmpHeaderIsLastBlock(const cmpHeader *aHeader)
{
    return (aHeader->mSerialNo & CMP_HEADER_SERIAL_LAST) != 0 ? VQP_TRUE : VQP_FALSE;
}
inline vqp_bool_t cmpHeaderIsCompressed(const cmpHeader *aHeader)
{
    return (aHeader->mFlags & CMP_HEADER_FLAG_COMPRESSED) != 0 ? VQP_TRUE : VQP_FALSE;
}

/* ==== end of Packet header ==== */

/* ==== Protocol modules, operation codes and callback tables ==== */

// Operations on the wire are grouped into protocol modules: base (module handshake and
// errors), db (the database client protocol the driver speaks) and rp (replication).
// An operation is one byte, its code, followed by its fields. A module record gathers,
// per code, the reply callback that consumes a received operation and, for the
// field-by-field form, the argument initialiser and finaliser and the marshal functions.
//
// The callback tables of db and rp are process-wide and writable: the layer's start
// fills them with cmpCallbackNULL and the driver's start registers its callbacks with
// cmiSetCallback, before any protocol context exists; afterwards they are only read,
// without a lock. Every other table here is constant.
//
// The field-by-field functions of db and rp are the marshalling forms (cmpArgDB.h,
// cmpArgRP.h).
//
// Families made by macros stay made by macros: the operation codes (CMP_OP_DB_<word>,
// CMP_OP_RP_<word> from the lists below) and the transfer functions and argument
// records (cmpWriteDB<word>, cmpReadDB<word>, cmpArgInitializeDB<word> ... from the form
// lists). No file spells such a name out; each row carries the operation's word, so
// grep for the word ("ExecuteV2Result", "PrepareByCID") to find its row.

#define CMP_MODULE_BASE 0
#define CMP_MODULE_DB   1
#define CMP_MODULE_RP   2
#define CMP_MODULE_MAX  3

struct cmiProtocol;
struct cmiProtocolContext;

// Legacy resume state: fields still to transfer, remaining bytes of the variable field.
struct cmpMarshalState {
    uint32_t mFieldLeft;
    uint32_t mSizeLeft;
};

// The slots of a module's tables: the marshalling transfer of one operation in each
// direction, and the set-up and release of an operation record's variable data.
typedef int (*cmpWriteFunction)(cmbBlock *aBlock, cmiProtocol *aProtocol, cmpMarshalState *aState);
typedef int (*cmpReadFunction)(cmbBlock *aBlock, cmiProtocol *aProtocol, cmpMarshalState *aState);
typedef int (*cmpArgInitializeFunction)(cmiProtocol *aProtocol);
typedef int (*cmpArgFinalizeFunction)(cmiProtocol *aProtocol);
typedef int (*cmpCallbackFunction)(cmiProtocolContext *aContext, cmiProtocol *aProtocol, void *aOwner,
                                   void *aUserContext);

struct cmpModule {
    const char                *mName;
    uint8_t                    mModuleID;
    uint8_t                    mVersionMax;   // one more than the highest protocol version
    uint8_t                    mOpMaxLegacy;  // operations with field-by-field functions
    uint8_t                    mOpMax;        // operation codes: the callback table's size
    const cmpArgInitializeFunction *mArgInitializeFunction;
    const cmpArgFinalizeFunction   *mArgFinalizeFunction;
    const cmpReadFunction          *mReadFunction;
    const cmpWriteFunction         *mWriteFunction;
    cmpCallbackFunction            *mCallbackFunction;
};

// Operation codes. Each list is X(word, code); the name of an operation is the module's
// prefix followed by the word, and the last entry names the bound.
#define CMP_OP_BASE_LIST(X) \
    X(Error, 0)             \
    X(Handshake, 1)         \
    X(MAX_VER1, 2)

#define CMP_OP_DB_LIST(X)                                                                          \
    X(Message, 0) X(ErrorResult, 1) X(ErrorInfo, 2) X(ErrorInfoResult, 3) X(Connect, 4)             \
    X(ConnectResult, 5) X(Disconnect, 6) X(DisconnectResult, 7) X(PropertyGet, 8)                   \
    X(PropertyGetResult, 9) X(PropertySet, 10) X(PropertySetResult, 11) X(Prepare, 12)              \
    X(PrepareResult, 13) X(PlanGet, 14) X(PlanGetResult, 15) X(ColumnInfoGet, 16)                   \
    X(ColumnInfoGetResult, 17) X(ColumnInfoGetListResult, 18) X(ColumnInfoSet, 19)                  \
    X(ColumnInfoSetResult, 20) X(ParamInfoGet, 21) X(ParamInfoGetResult, 22) X(ParamInfoSet, 23)    \
    X(ParamInfoSetResult, 24) X(ParamInfoSetList, 25) X(ParamInfoSetListResult, 26)                 \
    X(ParamDataIn, 27) X(ParamDataOut, 28) X(ParamDataOutList, 29) X(ParamDataInList, 30)           \
    X(ParamDataInListResult, 31) X(Execute, 32) X(ExecuteResult, 33) X(FetchMove, 34)               \
    X(FetchMoveResult, 35) X(Fetch, 36) X(FetchBeginResult, 37) X(FetchResult, 38)                  \
    X(FetchListResult, 39) X(FetchEndResult, 40) X(Free, 41) X(FreeResult, 42) X(Cancel, 43)        \
    X(CancelResult, 44) X(Transaction, 45) X(TransactionResult, 46) X(LobGetSize, 47)               \
    X(LobGetSizeResult, 48) X(LobGet, 49) X(LobGetResult, 50) X(LobPutBegin, 51)                    \
    X(LobPutBeginResult, 52) X(LobPut, 53) X(LobPutEnd, 54) X(LobPutEndResult, 55) X(LobFree, 56)   \
    X(LobFreeResult, 57) X(LobFreeAll, 58) X(LobFreeAllResult, 59) X(XaOperation, 60)               \
    X(XaXid, 61) X(XaResult, 62) X(XaTransaction, 63) X(LobGetBytePosCharLen, 64)                   \
    X(LobGetBytePosCharLenResult, 65) X(LobGetCharPosCharLen, 66) X(LobBytePos, 67)                 \
    X(LobBytePosResult, 68) X(LobCharLength, 69) X(LobCharLengthResult, 70)                         \
    X(ParamDataInResult, 71) X(Handshake, 72) X(HandshakeResult, 73) X(PrepareByCID, 74)            \
    X(CancelByCID, 75) X(LobTrim, 76) X(LobTrimResult, 77) X(ConnectEx, 78)                         \
    X(ConnectExResult, 79) X(FetchV2, 80) X(PropertySetV2, 81) X(IPCDALastOpEnded, 82)              \
    X(ParamDataInListV2, 83) X(ParamDataInListV2Result, 84) X(ExecuteV2, 85)                        \
    X(ExecuteV2Result, 86) X(ShardAnalyze, 87) X(ShardAnalyzeResult, 88)                            \
    X(ShardNodeUpdateList, 89) X(ShardNodeUpdateListResult, 90) X(ShardNodeGetList, 91)             \
    X(ShardNodeGetListResult, 92) X(ShardHandshake, 93) X(ShardHandshakeResult, 94)                 \
    X(ShardTransaction, 95) X(ShardTransactionResult, 96) X(ShardPrepare, 97)                       \
    X(ShardPrepareResult, 98) X(ShardEndPendingTx, 99) X(ShardEndPendingTxResult, 100)              \
    X(SetSavepoint, 101) X(SetSavepointResult, 102) X(RollbackToSavepoint, 103)                     \
    X(RollbackToSavepointResult, 104) X(ShardStmtPartialRollback, 105)                              \
    X(ShardStmtPartialRollbackResult, 106) X(ShardNodeReport, 107) X(ShardNodeReportResult, 108)    \
    X(MAX, 109)

#define CMP_OP_RP_LIST(X)                                                                          \
    X(Version, 0) X(MetaRepl, 1) X(MetaReplTbl, 2) X(MetaReplCol, 3) X(MetaReplIdx, 4)              \
    X(MetaReplIdxCol, 5) X(HandshakeAck, 6) X(TrBegin, 7) X(TrCommit, 8) X(TrAbort, 9) X(SPSet, 10) \
    X(SPAbort, 11) X(StmtBegin, 12) X(StmtEnd, 13) X(CursorOpen, 14) X(CursorClose, 15)             \
    X(Insert, 16) X(Update, 17) X(Delete, 18) X(UIntID, 19) X(Value, 20) X(Stop, 21)                \
    X(KeepAlive, 22) X(Flush, 23) X(FlushAck, 24) X(Ack, 25) X(LobCursorOpen, 26)                   \
    X(LobCursorClose, 27) X(LobPrepare4Write, 28) X(LobPartialWrite, 29) X(LobFinish2Write, 30)     \
    X(TxAck, 31) X(RequestAck, 32) X(Handshake, 33) X(SyncPKBegin, 34) X(SyncPK, 35)                \
    X(SyncPKEnd, 36) X(FailbackEnd, 37) X(SyncTableNumber, 38) X(SyncStart, 39)                     \
    X(SyncRebuildIndex, 40) X(LobTrim, 41) X(MetaReplCheck, 42) X(MetaDictTableCount, 43)           \
    X(AckonDML, 44) X(AckEager, 45) X(DDLSyncInfo, 46) X(DDLSyncMsg, 47) X(DDLSyncMsgAck, 48)       \
    X(DDLSyncCancel, 49) X(DDLReplicateHandshake, 50) X(DDLReplicateQueryStatement, 51)             \
    X(DDLReplicateExecute, 52) X(DDLReplicateAck, 53) X(MetaPartitionCount, 54)                     \
    X(MetaInitialize, 55) X(MAX_VER1, 56)

enum cmpOpBASE : uint8_t {
#define CMP_OP_BASE_CODE(aWord, aCode) CMP_OP_BASE_##aWord = aCode,
    CMP_OP_BASE_LIST(CMP_OP_BASE_CODE)
#undef CMP_OP_BASE_CODE
};
enum cmpOpDB : uint8_t {
#define CMP_OP_DB_CODE(aWord, aCode) CMP_OP_DB_##aWord = aCode,
    CMP_OP_DB_LIST(CMP_OP_DB_CODE)
#undef CMP_OP_DB_CODE
};
enum cmpOpRP : uint8_t {
#define CMP_OP_RP_CODE(aWord, aCode) CMP_OP_RP_##aWord = aCode,
    CMP_OP_RP_LIST(CMP_OP_RP_CODE)
#undef CMP_OP_RP_CODE
};

// Name tables: one text per code and one more naming the bound.
extern const char *const gCmpOpBaseMapClient[CMP_OP_BASE_MAX_VER1 + 1];
extern const char *const gCmpOpDBMapClient[CMP_OP_DB_MAX + 1];
extern const char *const gCmpOpRPMapClient[CMP_OP_RP_MAX_VER1 + 1];

// Argument records of the base module.
struct cmpArgBASEError {
    uint32_t    mErrorCode;
    cmtVariable mErrorMessage;
};
struct cmpArgBASEHandshake {
    uint8_t mBaseVersion;
    uint8_t mModuleID;
    uint8_t mModuleVersion;
};

// A base error message is sent cut to this many bytes.
#define CMP_BASE_ERROR_MESSAGE_MAX 2048

extern cmpModule  gCmpModuleClientBASE;
extern cmpModule  gCmpModuleClientDB;
extern cmpModule  gCmpModuleClientRP;
extern cmpModule *gCmpModuleClient[CMP_MODULE_MAX];

extern const cmpArgInitializeFunction     gCmpArgInitializeFunctionBASEClient[CMP_OP_BASE_MAX_VER1];
extern const cmpArgFinalizeFunction     gCmpArgFinalizeFunctionBASEClient[CMP_OP_BASE_MAX_VER1];
extern const cmpReadFunction gCmpReadFunctionBASEClient[CMP_OP_BASE_MAX_VER1];
extern const cmpWriteFunction gCmpWriteFunctionBASEClient[CMP_OP_BASE_MAX_VER1];
extern cmpCallbackFunction      gCmpCallbackFunctionBASEClient[CMP_OP_BASE_MAX_VER1];
extern cmpCallbackFunction      gCmpCallbackFunctionDBClient[CMP_OP_DB_MAX];
extern cmpCallbackFunction      gCmpCallbackFunctionRPClient[CMP_OP_RP_MAX_VER1];

// Fills the db and rp callback tables with cmpCallbackNULL; run by the layer's start.
int cmpModuleInitializeStatic();
int cmpModuleFinalizeStatic();

// The callback of every operation nobody registered: "Callback does not exist".
int cmpCallbackNULL(cmiProtocolContext *aContext, cmiProtocol *aProtocol, void *aOwner, void *aUserContext);
// Nothing to set up or release; as a pending finaliser it means none is pending.
int cmpArgNULL(cmiProtocol *aProtocol);

int cmpArgInitializeBASEError(cmiProtocol *aProtocol);
int cmpArgFinalizeBASEError(cmiProtocol *aProtocol);
int cmpReadBASEError(cmbBlock *aBlock, cmiProtocol *aProtocol, cmpMarshalState *aState);
int cmpWriteBASEError(cmbBlock *aBlock, cmiProtocol *aProtocol, cmpMarshalState *aState);
int cmpReadBASEHandshake(cmbBlock *aBlock, cmiProtocol *aProtocol, cmpMarshalState *aState);
int cmpWriteBASEHandshake(cmbBlock *aBlock, cmiProtocol *aProtocol, cmpMarshalState *aState);
// A base Error received from the peer is a broken invariant.
int cmpCallbackBASEError(cmiProtocolContext *aContext, cmiProtocol *aProtocol, void *aOwner, void *aUserContext);
// Answers a base Handshake with the negotiated versions, or with a base Error.
int cmpCallbackBASEHandshake(cmiProtocolContext *aContext, cmiProtocol *aProtocol, void *aOwner,
                             void *aUserContext);

/* ==== end of Protocol modules, operation codes and callback tables ==== */
