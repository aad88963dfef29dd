// The LobGet exchange: a read of a LOB value the driver does not hold asks the server
// for the range, and each LobGetResult reply hands its piece to the DataIn of the buffer
// of the LOB that the call context's mArgs points at, in arrival order.
#include <cstdint>

#include "ul/uln/ulnCallback.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnLob.h"
#include "ul/uln/ulnLobBuffer.h"
#include "ul/uln/ulnObject.h"
#include "ul/uln/ulnOdbc.h"
#include "ul/uln/ulnRequestWriters.h"

int64_t ulnLobResponseTimeout(ulnFnContext *aFnContext)
{
    ulnDbc *sDbc = aFnContext != nullptr ? ulnDiagFindDbc(aFnContext->mHandle.mObj) : nullptr;
    return sDbc != nullptr && sDbc->mConnectionTimeoutUsec > 0 ? sDbc->mConnectionTimeoutUsec : INT64_MAX;
}

int32_t ulnLobCheckLink(ulnFnContext *aFnContext, ulnPtContext *aPtContext)
{
    ulnDbc *sDbc = ulnDiagFindDbc(aFnContext->mHandle.mObj);
    if (sDbc == nullptr) {
        ulnSetReturnCode(aFnContext, SQL_INVALID_HANDLE);
        return -1;
    }
    if (sDbc->mIsConnected == 0 || aPtContext == nullptr || aPtContext->mCmiPtContext.mWriteBlock == nullptr) {
        (void)ulnError(aFnContext, ULN_EI_08003_NO_CONNECTION);
        return -1;
    }
    return 0;
}

int32_t ulnLobGetDataFromServer(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnLob *aLob, uint32_t aOffset,
                                uint32_t aSize)
{
    if (ulnLobCheckLink(aFnContext, aPtContext) != 0) {
        return -1;
    }
    if (ulnWriteLobGetREQ(aFnContext, aPtContext, aLob->mLocatorID, aOffset, aSize) != 0) {
        return -1;
    }
    int16_t sBefore = aFnContext->mSqlReturn;
    if (ulnFlushAndReadProtocol(aFnContext, aPtContext, ulnLobResponseTimeout(aFnContext)) != 0) {
        return -1;
    }
    // A piece the buffer refused leaves its diagnostic and fails the read.
    return aFnContext->mSqlReturn == SQL_ERROR && sBefore != SQL_ERROR ? -1 : 0;
}

int ulnCallbackLobGetResult(cmiProtocolContext *aContext, cmiProtocol *aProtocol, void *aOwner, void *aUserContext)
{
    (void)aProtocol;
    (void)aOwner;
    ulnFnContext *sFnContext = static_cast<ulnFnContext *>(aUserContext);
    uint64_t      sLocator = 0;
    uint32_t      sOffset = 0;
    uint32_t      sLength = 0;
    if (cmiReadULong(aContext, &sLocator) != 0 || cmiReadUInt(aContext, &sOffset) != 0 ||
        cmiReadUInt(aContext, &sLength) != 0) {
        return -1;
    }
    // A piece lies wholly inside one received block and is used where it lies; its
    // length comes from the peer, so one that claims more than the block holds is a
    // protocol error, never a read past the block.
    cmbBlock *sBlock = aContext->mReadBlock;
    if (sBlock == nullptr || sBlock->mCursor > sBlock->mDataSize ||
        sLength > (uint32_t)(sBlock->mDataSize - sBlock->mCursor)) {
        return -1;
    }
    const uint8_t *sPiece = sBlock->mData + sBlock->mCursor;
    sBlock->mCursor = (uint16_t)(sBlock->mCursor + sLength);
    ulnLob *sLob = sFnContext != nullptr ? static_cast<ulnLob *>(sFnContext->mArgs) : nullptr;
    if (sLob == nullptr || sLob->mBuffer == nullptr) {
        return 0;  // no read is running: the piece has nowhere to go
    }
    if (sLob->mBuffer->mOp->mDataIn(nullptr, sOffset, sLength, sPiece, sFnContext) != 0) {
        (void)ulnError(sFnContext, ULN_EI_HY013_MEMORY, "CallbackLobGetResult");
    }
    return 0;
}
