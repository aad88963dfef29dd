// Opening a connection: the link's connect and the db module's handshake.
#include <cstring>

#include "cm/cme/cme.h"
#include "cm/cmi/cmi.h"
#include "cm/cmp/cmp.h"

namespace {

// The write block may not hold more than this before the handshake goes in behind it.
constexpr uint16_t kHandshakeRoom = 32762;

// Reads the server's ErrorResult (the code byte, the operation refused, a 32-bit value,
// the error code, the message's length and bytes) and makes it the thread's error.
// Every field is read through the bounded readers: a reply cut short is a marshal error,
// never a read past the block.
int cmiRaiseErrorResult(cmiProtocolContext *aContext)
{
    uint8_t  sCode      = 0;
    uint8_t  sOp        = 0;
    uint32_t sValue     = 0;
    uint32_t sErrorCode = 0;
    uint16_t sLength    = 0;
    if (cmiReadUChar(aContext, &sCode) != 0 || cmiReadUChar(aContext, &sOp) != 0 || cmiReadUInt(aContext, &sValue) != 0 ||
        cmiReadUInt(aContext, &sErrorCode) != 0 || cmiReadUShort(aContext, &sLength) != 0) {
        return -1;
    }
    char     sMessage[CMI_HANDSHAKE_ERROR_MSG_MAX + 1];
    uint32_t sTake = sLength;
    if (sTake > CMI_HANDSHAKE_ERROR_MSG_MAX) {
        sTake = CMI_HANDSHAKE_ERROR_MSG_MAX;
    }
    if (sTake > cmiReadLeft(aContext)) {
        sTake = cmiReadLeft(aContext);  // the rest would lie in a block that is not read
    }
    if (cmiReadBytes(aContext, sMessage, sTake) != 0) {
        return -1;
    }
    sMessage[sTake] = '\0';
    vqiSetErrorLocation(vqiSetErrorCodeAndMsg(sErrorCode, sMessage), __FILE__, __LINE__);
    return -1;
}

int cmiConnectFailed(cmiProtocolContext *aContext, bool aLinkOpen)
{
    if (aLinkOpen) {
        cmnLinkPeer *sLink = aContext->mLink;
        (void)sLink->mPeerOp->mShutdown(sLink, CMN_DIRECTION_RDWR, 0);
        (void)sLink->mOp->mClose(sLink);
    }
    aContext->mIsDisconnect = 1;
    return -1;
}

} // namespace

int cmiConnect(cmiProtocolContext *aContext, cmiConnectArg *aConnectArg, int64_t aTimeout, int32_t aOption)
{
    cmnLinkPeer *sLink = aContext->mLink;
    if (aContext->mModule == nullptr || aContext->mModule->mModuleID != CMP_MODULE_DB) {
        VQI_SET_ERROR(CME_ERR_INVALID_MODULE);
        return cmiConnectFailed(aContext, false);
    }
    // The time-out bounds the connect and the handshake together, not each wait of them.
    cmnWaitDeadline sDeadline(aTimeout);
    if (sLink->mPeerOp->mConnect(sLink, aConnectArg, aTimeout, aOption) != 0) {
        return cmiConnectFailed(aContext, false);
    }
    aContext->mWriteHeader.mSerialNo = 0;
    aContext->mNextReadSeq           = 0;
    if (sLink->mPeerOp->mHandshake(sLink) != 0) {
        return cmiConnectFailed(aContext, true);
    }
    aContext->mIsDisconnect = 0;

    // IPCDA links exchange no packets: the handshake goes through the shared buffers.
    if (sLink->mImpl == CMN_LINK_IMPL_IPCDA) {
        return cmiConnectIPCDA(aContext, aTimeout) == 0 ? 0 : cmiConnectFailed(aContext, true);
    }
    if (aContext->mWriteBlock->mCursor > kHandshakeRoom && cmiSend(aContext, 0) != 0) {
        return cmiConnectFailed(aContext, true);
    }
    const uint8_t sRequest[CMI_HANDSHAKE_SIZE] = {
        CMP_OP_DB_Handshake, CMP_MODULE_DB, CMI_PROTOCOL_MAJOR, CMI_PROTOCOL_MINOR, CMI_PROTOCOL_PATCH, 0,
    };
    cmbBlock *sBlock = aContext->mWriteBlock;
    memcpy(sBlock->mData + sBlock->mCursor, sRequest, sizeof(sRequest));
    sBlock->mCursor = (uint16_t)(sBlock->mCursor + sizeof(sRequest));
    if (cmiSend(aContext, 1) != 0) {
        return cmiConnectFailed(aContext, true);
    }

    if (cmiRecvNext(aContext, aTimeout) != 0) {
        return cmiConnectFailed(aContext, true);
    }
    // The answer is one whole message in the layout this client speaks: a link latched
    // to the older layout cannot carry the direct path, and an answer that goes on would
    // leave its rest to be read as the reply to the next request.
    if (sLink->mPacketType != CMP_PACKET_TYPE_CURRENT || cmpHeaderIsLastBlock(&aContext->mReadHeader) != VQP_TRUE) {
        VQI_SET_ERROR(CME_ERR_PROTOCOL_MARSHAL);
        return cmiConnectFailed(aContext, true);
    }
    return cmiConnectAnswer(aContext) == 0 ? 0 : cmiConnectFailed(aContext, true);
}

int cmiConnectAnswer(cmiProtocolContext *aContext)
{
    const cmbBlock *sReply = aContext->mReadBlock;
    if (sReply->mCursor >= sReply->mDataSize) {
        VQI_RAISE(CME_ERR_INVALID_PROTOCOL_SEQUENCE);
    }
    switch (sReply->mData[sReply->mCursor]) {
    case CMP_OP_DB_HandshakeResult:
        return 0;  // the rest of the answer says nothing the client uses
    case CMP_OP_DB_ErrorResult:
        return cmiRaiseErrorResult(aContext);
    default:
        VQI_RAISE(CME_ERR_INVALID_PROTOCOL_SEQUENCE);
    }
}

int cmiConnectWithoutData(cmiProtocolContext *aContext, cmiConnectArg *aConnectArg, int64_t aTimeout,
                          int32_t aOption)
{
    cmnLinkPeer    *sLink = aContext->mLink;
    cmnWaitDeadline sDeadline(aTimeout);
    if (sLink->mPeerOp->mConnect(sLink, aConnectArg, aTimeout, aOption) != 0) {
        return -1;
    }
    if (sLink->mPeerOp->mHandshake(sLink) != 0) {
        (void)sLink->mPeerOp->mShutdown(sLink, CMN_DIRECTION_RDWR, 0);
        (void)sLink->mOp->mClose(sLink);
        return -1;
    }
    return 0;
}

namespace {

// Room a variable-length value may take in the write block: what is left of the block's
// 32767 usable bytes behind the cursor, less its head and the 856 bytes kept free for
// the operations that follow it in the same block.
vqp_bool_t cmiCheckIn(cmiProtocolContext *aContext, uint32_t aSize, uint32_t aHead)
{
    uint64_t sCursor = aContext->mWriteBlock == nullptr ? CMP_HEADER_SIZE : aContext->mWriteBlock->mCursor;
    return sCursor + aSize + aHead + CMI_CHECK_IN_RESERVE <= CMI_CHECK_IN_LIMIT ? VQP_TRUE : VQP_FALSE;
}

} // namespace

vqp_bool_t cmiCheckInVariable(cmiProtocolContext *aContext, uint32_t aSize) { return cmiCheckIn(aContext, aSize, 6); }

vqp_bool_t cmiCheckInBinary(cmiProtocolContext *aContext, uint32_t aSize) { return cmiCheckIn(aContext, aSize, 6); }

vqp_bool_t cmiCheckInBit(cmiProtocolContext *aContext, uint32_t aSize) { return cmiCheckIn(aContext, aSize, 9); }

vqp_bool_t cmiCheckInNibble(cmiProtocolContext *aContext, uint32_t aSize) { return cmiCheckIn(aContext, aSize, 9); }
