// The LobGet exchange: a read of a LOB value the driver does not hold asks the server
// for the range, and each LobGetResult reply hands its piece to the DataIn of the buffer
// of the LOB that the call context's mArgs points at while the call waits for LobGet
// pieces; the pieces must cover the range in order, else the read is a protocol error.
#include <cstdint>

#include "ul/uln/ulnCallback.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnLob.h"
#include "ul/uln/ulnLobBuffer.h"
#include "ul/uln/ulnObject.h"
#include "ul/uln/ulnPtContext.h"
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
    uint8_t sSavedReply = aFnContext->mArgsReply;
    aLob->mReadNext = aOffset;
    aLob->mReadEnd = (uint64_t)aOffset + aSize;
    aFnContext->mArgsReply = CMP_OP_DB_LobGetResult;
    int32_t sRc = ulnFlushAndReadProtocol(aFnContext, aPtContext, ulnLobResponseTimeout(aFnContext));
    aFnContext->mArgsReply = sSavedReply;
    if (sRc != 0) {
        return -1;
    }
    // A piece the buffer refused leaves its diagnostic and fails the read.
    if (aFnContext->mSqlReturn == SQL_ERROR && sBefore != SQL_ERROR) {
        return -1;
    }
    if (aLob->mReadNext != aLob->mReadEnd) {
        return ulnReplyRefuse(aFnContext, "The server sent less of the LOB than asked for.");
    }
    return 0;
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
        return ulnReplyRefuse(sFnContext, "The server's LOB piece is cut short.");
    }
    // A piece lies wholly inside one received block and is used where it lies; its
    // length comes from the peer, so one that claims more than the block holds is a
    // protocol error, never a read past the block.
    if (sLength > cmiReadLeft(aContext)) {
        return ulnReplyRefuse(sFnContext, "The server's LOB piece runs past its reply.");
    }
    // mArgs is the LOB being read only while the call waits for its pieces.
    ulnLob *sLob = sFnContext->mArgsReply == CMP_OP_DB_LobGetResult ? static_cast<ulnLob *>(sFnContext->mArgs)
                                                                     : nullptr;
    if (sLob == nullptr || sLob->mBuffer == nullptr) {
        return ulnReplyRefuse(sFnContext, "The server sent a LOB piece nobody asked for.");
    }
    // Each piece must be the next one of the range asked for, in order, and not empty.
    if (sLocator != sLob->mLocatorID || sOffset != sLob->mReadNext || sLength == 0 ||
        sLength > sLob->mReadEnd - sLob->mReadNext) {
        return ulnReplyRefuse(sFnContext, "The server sent a LOB piece other than the one asked for.");
    }
    cmbBlock      *sBlock = aContext->mReadBlock;
    const uint8_t *sPiece = sBlock->mData + sBlock->mCursor;
    sBlock->mCursor = (uint16_t)(sBlock->mCursor + sLength);
    sLob->mReadNext += sLength;
    // A buffer that refused a piece (a file that cannot be written) has said why; a
    // general record only when it left none. The pieces after it are not offered.
    ulnLobBuffer *sBuffer = sLob->mBuffer;
    if (sBuffer->mRefused) {
        return 0;
    }
    int16_t sBefore = sFnContext->mSqlReturn;
    if (sBuffer->mOp->mDataIn(nullptr, sOffset, sLength, sPiece, sFnContext) != 0) {
        sBuffer->mRefused = true;
        if (sFnContext->mSqlReturn == sBefore) {
            (void)ulnError(sFnContext, ULN_EI_HY013_MEMORY, "CallbackLobGetResult");
        }
    }
    return 0;
}
