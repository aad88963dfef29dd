// Reply callbacks of the DB protocol module that the driver registers at its first start.
//
// Every callback has the communication layer's form (protocol context, the operation
// being read, owner, user argument) and returns 0 or -1; the user argument is the
// ulnFnContext of the call reading the replies. gUlnCallbackTable lists them in the
// order ulnInitialize registers them; each is defined beside the request it answers.
// Callbacks of operations the driver does not build yet refuse their reply with a
// diagnostic (ulnCallbackPending.cpp).
#pragma once

#include "cm/cmi/cmi.h"

#include <cstdint>

#define ULN_CALLBACK_COUNT 37

#define ULN_CALLBACK_DECLARE(aName) \
    int aName(cmiProtocolContext *aContext, cmiProtocol *aProtocol, void *aOwner, void *aUserContext)

// The callback of a reply that carries nothing the driver reads.
#define ULN_CALLBACK_EMPTY(aName) \
    ULN_CALLBACK_DECLARE(aName)   \
    {                             \
        (void)aContext;           \
        (void)aProtocol;          \
        (void)aOwner;             \
        (void)aUserContext;       \
        return 0;                 \
    }

ULN_CALLBACK_DECLARE(ulnCallbackMessage);
ULN_CALLBACK_DECLARE(ulnCallbackErrorResult);
ULN_CALLBACK_DECLARE(ulnCallbackPrepareResult);
ULN_CALLBACK_DECLARE(ulnCallbackColumnInfoGetResult);
ULN_CALLBACK_DECLARE(ulnCallbackColumnInfoGetListResult);
ULN_CALLBACK_DECLARE(ulnCallbackParamInfoSetListResult);
ULN_CALLBACK_DECLARE(ulnCallbackParamInfoGetResult);
ULN_CALLBACK_DECLARE(ulnCallbackParamDataInResult);
ULN_CALLBACK_DECLARE(ulnCallbackParamDataOutList);
ULN_CALLBACK_DECLARE(ulnCallbackParamDataInListResult);
ULN_CALLBACK_DECLARE(ulnCallbackDisconnectResult);
ULN_CALLBACK_DECLARE(ulnCallbackDBPropertySetResult);
ULN_CALLBACK_DECLARE(ulnCallbackDBPropertyGetResult);
ULN_CALLBACK_DECLARE(ulnCallbackFetchMoveResult);
ULN_CALLBACK_DECLARE(ulnCallbackFetchBeginResult);
ULN_CALLBACK_DECLARE(ulnCallbackFetchResult);
ULN_CALLBACK_DECLARE(ulnCallbackFetchEndResult);
ULN_CALLBACK_DECLARE(ulnCallbackExecuteResult);
ULN_CALLBACK_DECLARE(ulnCallbackTransactionResult);
ULN_CALLBACK_DECLARE(ulnCallbackFreeResult);
ULN_CALLBACK_DECLARE(ulnCallbackLobGetSizeResult);
ULN_CALLBACK_DECLARE(ulnCallbackDBLobPutBeginResult);
ULN_CALLBACK_DECLARE(ulnCallbackDBLobPutEndResult);
ULN_CALLBACK_DECLARE(ulnCallbackLobGetResult);
ULN_CALLBACK_DECLARE(ulnCallbackLobFreeResult);
ULN_CALLBACK_DECLARE(ulnCallbackLobFreeAllResult);
ULN_CALLBACK_DECLARE(ulnCallbackLobTrimResult);
ULN_CALLBACK_DECLARE(ulnCallbackPlanGetResult);
ULN_CALLBACK_DECLARE(ulxCallbackXaGetResult);
ULN_CALLBACK_DECLARE(ulxCallbackXaXid);
ULN_CALLBACK_DECLARE(ulnCallbackCancelResult);
ULN_CALLBACK_DECLARE(ulnCallbackDBConnectExResult);
ULN_CALLBACK_DECLARE(ulsdCallbackShardPrepareResult);
ULN_CALLBACK_DECLARE(ulsdCallbackShardEndPendingTxResult);
ULN_CALLBACK_DECLARE(ulnCallbackSetSavepointResult);
ULN_CALLBACK_DECLARE(ulnCallbackRollbackToSavepointResult);
ULN_CALLBACK_DECLARE(ulsdnStmtShardStmtPartialRollbackResult);

// How many of a reply a request may get. Requests are remembered as they are written
// (ulnWriteProtocol) and every reply message must answer what was sent before it, in
// order (ulnPtContextReplies.cpp).
typedef enum ulnReplyKind {
    ULN_REPLY_MANY = 0,    // any number, while its request waits
    ULN_REPLY_ENDS,        // the one answer its request must get (of a request of parameter rows: its next row's result)
    ULN_REPLY_LAST,        // ends its request when it comes, but the request may be answered without it
    ULN_REPLY_ONCE,        // at most one per request, which still waits after it
    ULN_REPLY_ROW,         // one fetched row: no more than the fetch asked for
    ULN_REPLY_PARAM_ROWS,  // the result of parameter rows of a list, each row answered once, in order
    ULN_REPLY_OUTPUTS,     // the output values of one parameter row, before its result
    ULN_REPLY_ERROR,       // a server error for the request whose operation it names (or one row of it)
} ulnReplyKind;

// A reply and the requests it can answer. The driver registers ulnCallbackAwaited for
// every row: a reply is handed to mCallback only once it answers a request sent and not
// yet answered, as often as mKind allows (mAnyTime: server messages, which go with
// anything); with mNamesStatement its first field is the statement id, which must be the
// calling statement's, and that statement's prepare must have been answered. Anything
// else is refused as a protocol error before a byte of it is used.
#define ULN_REPLY_ANSWERS_MAX 4
typedef struct ulnCallbackRow {
    uint8_t             mOpID;
    cmpCallbackFunction mCallback;
    uint8_t             mAnswers[ULN_REPLY_ANSWERS_MAX] = {};  // request operations; 0 ends the list
    bool                mAnyTime = false;
    ulnReplyKind        mKind = ULN_REPLY_MANY;
    bool                mNamesStatement = false;
} ulnCallbackRow;

extern const ulnCallbackRow gUlnCallbackTable[ULN_CALLBACK_COUNT];

// The row of a reply operation, null for operations the driver has no callback for.
const ulnCallbackRow *ulnCallbackRowOf(uint8_t aOpID);
// True when every request of operation aRequest that the server answers must get a reply
// that ends it (a row of kind ULN_REPLY_ENDS or ULN_REPLY_PARAM_ROWS lists it).
bool ulnRequestAwaitsEnd(uint8_t aRequest);
// True when a server error naming operation aNamed answers a request of operation
// aRequest: the same operation, or the other form of it a server may name.
bool ulnErrorAnswers(uint8_t aNamed, uint8_t aRequest);
// The one callback the driver registers: checks that the reply answers a request still
// awaited on the connection's protocol context, then runs the row's callback.
ULN_CALLBACK_DECLARE(ulnCallbackAwaited);
