// The request side of the wire protocol: one writer per DB operation the driver sends.
//
// Who calls: every driver call that talks to the server, between
// ulnInitializeProtocolContext and the flush. A writer puts its operation code and
// fields (unsigned big-endian integers, texts after their length) into the protocol
// context's write block and counts the replies (ulnWriteProtocol). It sends by itself
// only when the block is full: a request whose fixed part (or, for copied variable
// parts, the whole request) does not fit sends the block first; long values cross
// blocks through cmiSplitWrite. A failed writer leaves the block as it found it; a
// writer that fails after part of its own request left marks the link broken, since
// the server would read the rest of the stream as that request.
//
// On an IPCDA link (implementation 5) a writer first takes the shared request block
// (ulnTakeIPCDABlock) and nothing is ever sent early: the whole request, with the
// IPCDA-only fields (the ParamInfoSetList application type, the bound-column lists), must
// fit in the block beside the closing byte of the message, or the writer fails with
// "Exceeding message size for maximum size of IPCDA buffer(32768).". LOB requests are
// refused there ("Unsupported function for IPCDA.").
//
// Statement values (id, result-set id, client id, parameter-data chunk, bind
// information) come from the call context's statement. Every writer returns 0 or -1
// with a diagnostic on the call.
#pragma once

#include <cstdint>

#include "ul/uln/ulnPtContext.h"

struct ulnFnContext;
struct ulnDbc;

// Limits of one block (32768 bytes less the 16-byte header).
#define ULN_REQ_BLOCK_PAYLOAD          32752u
#define ULN_REQ_PARAM_INFO_ENTRY_SIZE  20u
#define ULN_REQ_PARAM_INFO_MAX         1637u
#define ULN_REQ_LOB_FREE_ALL_MAX       4092u
#define ULN_REQ_ALL_RESULT_SETS        0xFFFFu

int32_t ulnWritePrepareREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, const char *aText, int32_t aLength,
                           uint8_t aPrepareMode);
int32_t ulnWritePrepareByCIDREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, const char *aText,
                                int32_t aLength);
int32_t ulnWriteColumnInfoGetREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint16_t aColumnNumber);
int32_t ulnWriteParamInfoGetREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint16_t aParamNumber);
int32_t ulnWriteParamInfoSetListREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint16_t aParamCount);
int32_t ulnWriteParamDataInREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint16_t aParamNumber);
int32_t ulnWriteParamDataInListREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint32_t aFirstRow,
                                   uint32_t aLastRow, uint8_t aExecuteOption);
// Whether a ParamDataInListV2 request of aDataLength bytes of rows fits one block of the
// call's link (IPCDA's shared block must hold a request whole; other links split it).
bool    ulnWriteParamDataInListFits(ulnFnContext *aFnContext, uint64_t aDataLength);
int32_t ulnWriteParamDataInListREQForSimpleQuery(ulnFnContext *aFnContext, ulnPtContext *aPtContext,
                                                 uint8_t aExecuteOption);
int32_t ulnWriteExecuteREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint32_t aStatementID,
                           uint32_t aRowIndex, uint8_t aExecuteOption);
int32_t ulnWriteFetchMoveREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint8_t aWhence, int64_t aOffset);
int32_t ulnWriteFetchV2REQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint32_t aRecordCount,
                           uint16_t aFirstColumn, uint16_t aLastColumn);
// Free (operation 41) of the context's statement, every result set: mode 0 closes its
// cursor, 1 drops it.
int32_t ulnWriteFreeREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint8_t aMode);
int32_t ulnWritePlanGetREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint32_t aStatementID);
int32_t ulnWriteTransactionREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint8_t aCompletionType);
int32_t ulnWriteLobGetSizeREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint64_t aLocator);
int32_t ulnWriteLobGetREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint64_t aLocator, uint32_t aOffset,
                          uint32_t aSize);
int32_t ulnWriteLobPutBeginREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint64_t aLocator,
                               uint32_t aOffset, uint32_t aSize);
int32_t ulnWriteLobPutEndREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint64_t aLocator);
// One LobPut piece whose data aFill writes straight into the block behind the piece's
// header: aFill(aFillContext, target, aMaxLength) returns the bytes it wrote (at most
// aMaxLength), 0 to withdraw the piece (nothing is written, *aLength is 0), or -1 after
// posting its diagnostic (the block is put back as it was). *aLength: the data bytes.
typedef int32_t (*ulnLobPutFill)(void *aFillContext, uint8_t *aTarget, uint32_t aMaxLength);
int32_t ulnWriteLobPutREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint64_t aLocator, uint32_t aMaxLength,
                          ulnLobPutFill aFill, void *aFillContext, uint32_t *aLength);
int32_t ulnWriteLobFreeREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint64_t aLocator);
int32_t ulnWriteLobFreeAllREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint64_t aLocatorCount,
                              const uint64_t *aLocators);
int32_t ulnWriteLobTrimREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint64_t aLocator, uint32_t aOffset);
// aValue: a text pointer, a pointer to 8 bytes or an integer, by property id.
int32_t ulnWritePropertySetV2REQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint16_t aPropertyID,
                                 const void *aValue);
int32_t ulnWritePropertyGetREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint16_t aPropertyID);
int32_t ulnWriteCancelREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint32_t aStatementID);
int32_t ulnWriteCancelByCIDREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint32_t aClientID);
int32_t ulnWriteSetSavepointREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, const char *aName,
                                uint32_t aNameLength);
int32_t ulnWriteRollbackToSavepointREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, const char *aName,
                                       uint32_t aNameLength);
// ConnectEx: the three texts after their 2-byte lengths, then the mode (1 SYSDBA, else 0).
// The whole request must fit in one block.
int32_t ulnWriteConnectExREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, const char *aDatabase,
                             uint16_t aDatabaseLength, const char *aUser, uint16_t aUserLength,
                             const char *aPassword, uint16_t aPasswordLength, uint16_t aMode);
// Disconnect: the option byte (0: end the session). Named for the disconnect step it is.
int32_t ulnDisconnSendDisconnectReq(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint8_t aOption);

// XA requests, signed fields. XaOperation (open, close, recover): the XA operation, the
// RMID, the call's flags and the count (the XIDs a recover may bring back, else 0).
// XaTransaction (one branch): the same with count 0, then the XID's three lengths and its
// 128 data bytes as they stand, whatever the lengths say.
#define ULN_REQ_XA_DATA_SIZE        128u
#define ULN_REQ_XID_SIZE            (3 * 8 + ULN_REQ_XA_DATA_SIZE)
#define ULN_REQ_XA_OPERATION_SIZE   22u
#define ULN_REQ_XA_TRANSACTION_SIZE (ULN_REQ_XA_OPERATION_SIZE + ULN_REQ_XID_SIZE)

// Shard requests. ShardPrepare: the XID's length and bytes; ShardEndPendingTx: the same and
// the completion (0 commit, 1 rollback; sent as 1 and 2, any other value is HY012).
// ShardStmtPartialRollback is its operation code alone.
// A request leaves ULN_REQ_SHARD_XID_ROOM bytes for the XID and what follows it, so the
// end's longest XID is one byte shorter than the prepare's could be. Both are held to
// ULN_REQ_SHARD_XID_MAX (HY090 above it, nothing sent): a transaction prepared under an
// XID its end cannot carry could never be ended, and its locks would stay.
#define ULN_REQ_SHARD_XID_ROOM 32746u
#define ULN_REQ_SHARD_XID_MAX  (ULN_REQ_SHARD_XID_ROOM - 1u)
int32_t ulnWriteShardPrepareREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint32_t aXidLength,
                                const uint8_t *aXid);
int32_t ulnWriteShardEndPendingTxREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint32_t aXidLength,
                                     const uint8_t *aXid, int16_t aCompletionType);
int32_t ulnWriteShardStmtPartialRollbackREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext);
int32_t ulnWriteXaOperationREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint8_t aXaOp, int32_t aRmid,
                               int64_t aFlags, int64_t aCount);
int32_t ulnWriteXaTransactionREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint8_t aXaOp, int32_t aRmid,
                                 int64_t aFlags, const int64_t aXidLengths[3], const uint8_t *aXidData);

// Sends one property to the server at once and reads its reply (connected handles only;
// otherwise the logical connect sends the stored value later).
int32_t ulnSendConnectAttr(ulnFnContext *aFnContext, uint16_t aPropertyID, const void *aValue);

// The application's server-message callback: the message bytes (not terminated, valid
// only during the call), their count and the record's user data. The record stays the
// application's.
typedef void (*ulnMessageCallbackFunc)(uint8_t *aMessage, uint32_t aLength, void *aUserData);
typedef struct ulnMessageCallbackStruct {
    ulnMessageCallbackFunc mFunction;
    void                  *mUserData;
} ulnMessageCallbackStruct;

int32_t ulnRegisterMessageCallback(ulnDbc *aDbc, ulnMessageCallbackStruct *aCallback);
