// Server messages (operation 0): text the server sends alongside its replies, handed to
// the application's message callback of the connection.
#include "ul/uln/ulnCallback.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnObject.h"
#include "ul/uln/ulnRequestWriters.h"

#include "core/vqe/vqe.h"
#include "core/vqp/vqp.h"

int32_t ulnRegisterMessageCallback(ulnDbc *aDbc, ulnMessageCallbackStruct *aCallback)
{
    aDbc->mMessageCallback = (aCallback != nullptr && aCallback->mFunction != nullptr) ? aCallback : nullptr;
    return 0;
}

namespace {

// The message goes to the connection's callback record, for a call on the connection or
// one of its statements; the bytes are not terminated and valid only during the call.
void deliverMessage(ulnFnContext *aFnContext, ulnDbc *aDbc, uint8_t *aMessage, uint32_t aLength)
{
    ulnMessageCallbackStruct *sRecord = nullptr;
    uint32_t sType = aFnContext->mHandle.mObj->mType;
    if (sType == ULN_OBJ_TYPE_DBC || sType == ULN_OBJ_TYPE_STMT) {
        sRecord = static_cast<ulnMessageCallbackStruct *>(aDbc->mMessageCallback);
    }
    if (sRecord != nullptr && sRecord->mFunction != nullptr) {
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
    int64_t sTimeout = sDbc->mConnectionTimeoutUsec;
    uint8_t *sMessage = nullptr;
    if (vqpMemAlloc(reinterpret_cast<void **>(&sMessage), sLength) != 0) {
        (void)ulnError(sFnContext, ULN_EI_HY001_MEMORY, "CallbackMessage");
        (void)cmiSplitSkipRead(aContext, sLength, sTimeout);
        return -1;
    }
    if (cmiSplitRead(aContext, sLength, sMessage, sTimeout) != 0) {
        vqpMemFree(sMessage);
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
