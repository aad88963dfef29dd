// Reply callbacks of operations whose requests the driver does not send yet. A reply
// that reaches one is refused: the reading call fails with a diagnostic instead of
// misreading the operation. Each line leaves this file when its operation is built.
#include "ul/uln/ulnCallback.h"

#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnObject.h"

namespace {

// HYC00 "This optional feature is not implemented." on the reading call.

int refuseReply(void *aUserContext)
{
    ulnFnContext *sFnContext = static_cast<ulnFnContext *>(aUserContext);
    if (sFnContext != nullptr) {
        (void)ulnError(sFnContext, ULN_EI_HYC00_NOT_IMPLEMENTED);
    }
    return -1;
}

}  // namespace

#define ULN_CALLBACK_PENDING(aName)                                                              \
    int aName(cmiProtocolContext *aContext, cmiProtocol *aProtocol, void *aOwner, void *aUserContext) \
    {                                                                                            \
        (void)aContext;                                                                          \
        (void)aProtocol;                                                                         \
        (void)aOwner;                                                                            \
        return refuseReply(aUserContext);                                                        \
    }

ULN_CALLBACK_PENDING(ulsdCallbackShardPrepareResult)
ULN_CALLBACK_PENDING(ulsdCallbackShardEndPendingTxResult)
ULN_CALLBACK_PENDING(ulsdnStmtShardStmtPartialRollbackResult)
