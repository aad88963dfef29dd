// Server messages (operation 0): text the server sends alongside its replies, handed to
// the application's message callback of the connection.
#include "ul/uln/ulnCallback.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnObject.h"
#include "ul/uln/ulnPtContext.h"
#include "ul/uln/ulnRequestWriters.h"

#include "core/vqe/vqe.h"
#include "core/vqp/vqp.h"

int32_t ulnRegisterMessageCallback(ulnDbc *aDbc, ulnMessageCallbackStruct *aCallback)
{
    aDbc->mMessageCallback = (aCallback != nullptr && aCallback->mFunction != nullptr) ? aCallback : nullptr;
    return 0;
}

namespace {

// The connection's callback record, for a call on the connection or one of its
// statements; null when nobody listens.
ulnMessageCallbackStruct *listenerOf(ulnFnContext *aFnContext, ulnDbc *aDbc)
{
    uint32_t sType = aFnContext->mHandle.mObj->mType;
    if (sType != ULN_OBJ_TYPE_DBC && sType != ULN_OBJ_TYPE_STMT) {
        return nullptr;
    }
    ulnMessageCallbackStruct *sRecord = static_cast<ulnMessageCallbackStruct *>(aDbc->mMessageCallback);
    return sRecord != nullptr && sRecord->mFunction != nullptr ? sRecord : nullptr;
}

bool hasListener(ulnFnContext *aFnContext, ulnDbc *aDbc)
{
    return listenerOf(aFnContext, aDbc) != nullptr;
}

// The message goes to the listener; the bytes are not terminated and valid only during
// the call.
void deliverMessage(ulnFnContext *aFnContext, ulnDbc *aDbc, uint8_t *aMessage, uint32_t aLength)
{
    ulnMessageCallbackStruct *sRecord = listenerOf(aFnContext, aDbc);
    if (sRecord != nullptr) {
        sRecord->mFunction(aMessage, aLength, sRecord->mUserData);
    }
}

}  // namespace

int ulnCallbackMessage(cmiProtocolContext *aContext, cmiProtocol *aProtocol, void *aOwner, void *aUserContext)
{
    (void)aProtocol;
    (void)aOwner;
    ulnFnContext *sFnContext = static_cast<ulnFnContext *>(aUserContext);
    ulnDbc *sDbc = ulnDiagFindDbc(sFnContext->mHandle.mObj);
    VQE_ASSERT(sDbc != nullptr);
    uint32_t sLength = 0;
    if (cmiReadUInt(aContext, &sLength) != 0) {
        return -1;
    }
    if (sLength == 0) {
        return 0;
    }
    if (sDbc->mCmiLinkImpl == CMN_LINK_IMPL_IPCDA) {
        // The reply lies in shared memory: the message is handed over where it lies, once
        // it is known to lie wholly within the reply.
        if (cmiReadLeft(aContext) < sLength) {
            return -1;
        }
        uint8_t *sInPlace = aContext->mReadBlock->mData + aContext->mReadBlock->mCursor;
        (void)cmiSkipBytes(aContext, sLength);
        deliverMessage(sFnContext, sDbc, sInPlace, sLength);
        return 0;
    }
    if (ulnReplyCheckLength(sFnContext, aContext, sLength, "a message") != 0) {
        return -1;
    }
    int64_t sTimeout = sDbc->mConnectionTimeoutUsec;
    if (!hasListener(sFnContext, sDbc)) {
        return cmiSplitSkipRead(aContext, sLength, sTimeout);
    }
    // The text is gathered as its blocks arrive: the announced length alone costs nothing.
    uint8_t *sMessage = nullptr;
    if (cmiSplitReadGrow(aContext, sLength, &sMessage, sTimeout) != 0) {
        return -1;
    }
    deliverMessage(sFnContext, sDbc, sMessage, sLength);
    vqpMemFree(sMessage);
    return 0;
}

int ulnCallbackDBPropertySetResult(cmiProtocolContext *aContext, cmiProtocol *aProtocol, void *aOwner,
                                   void *aUserContext)
{
    (void)aContext;
    (void)aProtocol;
    (void)aOwner;
    (void)aUserContext;
    return 0;
}
