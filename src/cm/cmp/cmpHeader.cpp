// The 16-byte packet header in its two layouts.
#include <cstring>

#include "cm/cme/cme.h"
#include "cm/cmp/cmp.h"
#include "core/vqe/vqe.h"

#define CMP_PEER_INFO_SIZE 64

int cmpHeaderInitialize(cmpHeader *aHeader)
{
    memset(aHeader, 0, sizeof(*aHeader));
    aHeader->mHeaderSign = CMP_HEADER_SIGN_CURRENT;
    return 0;
}

int cmpHeaderWrite(cmpHeader *aHeader, cmbBlock *aBlock)
{
    // The length is taken from the cursor, so the cursor must stand at the end of the data: a
    // block with 116 bytes, 16 of them header, gets a payload length of 100.
    VQE_ASSERT(aBlock->mCursor == aBlock->mDataSize);
    VQE_ASSERT(aBlock->mCursor >= CMP_HEADER_SIZE);
    aHeader->mPayloadLength = (uint16_t)(aBlock->mCursor - CMP_HEADER_SIZE);

    uint8_t *sDst = aBlock->mData;
    sDst[0]       = aHeader->mHeaderSign;
    sDst[1]       = aHeader->mReserved;
    cmtPutBE16(sDst + 2, aHeader->mPayloadLength);
    cmtPutBE32(sDst + 4, aHeader->mSerialNo);
    cmtPutBE16(sDst + 8, aHeader->mFlags);
    // Both layouts fill bytes 10 to 15, as 2 + 4 bytes here and as 1 + 1 + 2 + 2 in the other
    // branch, so no stale byte of the block is sent.
    if (aHeader->mHeaderSign == CMP_HEADER_SIGN_CURRENT) {
        cmtPutBE16(sDst + 10, aHeader->mLayout7.mSessionID);
        cmtPutBE32(sDst + 12, aHeader->mLayout7.mReserved2);
    } else {
        sDst[10] = aHeader->mLayout6.mModuleID;
        sDst[11] = aHeader->mLayout6.mModuleVersion;
        cmtPutBE16(sDst + 12, aHeader->mLayout6.mSourceSessionID);
        cmtPutBE16(sDst + 14, aHeader->mLayout6.mTargetSessionID);
    }
    return 0;
}

int cmpHeaderReadPacket(int32_t *aPacketType, cmpHeader *aHeader, cmbBlock *aBlock,
                        cmpHeaderPeerInfoFunc aPeerInfo, void *aLink)
{
    aBlock->mCursor = 0;
    if (aBlock->mDataSize >= CMP_HEADER_SIZE) {
        const uint8_t *sSrc      = aBlock->mData;
        aHeader->mHeaderSign     = sSrc[0];
        const bool    sKnownSign = aHeader->mHeaderSign == CMP_HEADER_SIGN_CURRENT ||
                                aHeader->mHeaderSign == CMP_HEADER_SIGN_LEGACY;
        // An unknown sign also comes out as legacy here, which is why sKnownSign is tested
        // separately below.
        const int32_t sSignType  = aHeader->mHeaderSign == CMP_HEADER_SIGN_CURRENT ? CMP_PACKET_TYPE_CURRENT
                                                                                   : CMP_PACKET_TYPE_LEGACY;
        // A link speaks one layout: a packet of the other one would be read with its
        // session fields misplaced, so it is refused like any bad header.
        const int32_t sLayout = *aPacketType == CMP_PACKET_TYPE_UNKNOWN ? sSignType : *aPacketType;
        // The fields are filled in before the header is judged, so after a return of -1 their
        // values must not be used.
        aHeader->mReserved      = sSrc[1];
        aHeader->mPayloadLength = cmtGetBE16(sSrc + 2);
        aHeader->mSerialNo      = cmtGetBE32(sSrc + 4);
        aHeader->mFlags         = cmtGetBE16(sSrc + 8);
        if (sLayout == CMP_PACKET_TYPE_CURRENT) {
            // Bytes 12-15 are reserved and not read.
            aHeader->mLayout7.mSessionID = cmtGetBE16(sSrc + 10);
        } else {
            aHeader->mLayout6.mModuleID        = sSrc[10];
            aHeader->mLayout6.mModuleVersion   = sSrc[11];
            aHeader->mLayout6.mSourceSessionID = cmtGetBE16(sSrc + 12);
            aHeader->mLayout6.mTargetSessionID = cmtGetBE16(sSrc + 14);
        }
        aBlock->mCursor = CMP_HEADER_SIZE;

        // The limit is the block's capacity and not the data received so far, because the payload
        // may still be arriving. A block of 4096 bytes accepts a payload of up to 4080.
        if (sKnownSign && sSignType == sLayout &&
            (uint32_t)CMP_HEADER_SIZE + aHeader->mPayloadLength <= aBlock->mBlockSize) {
            // Only a header that is accepted decides the link's layout.
            *aPacketType = sLayout;
            return 0;
        }
    }

    char sPeerInfo[CMP_PEER_INFO_SIZE] = "";
    // Failing to describe the peer only leaves the text empty; the header error is raised either
    // way.
    if (aPeerInfo == nullptr || aPeerInfo(aLink, sPeerInfo, sizeof(sPeerInfo)) != 0) {
        sPeerInfo[0] = '\0';
    }
    // The callback may fill the whole buffer, so the last byte is forced to end the string.
    sPeerInfo[sizeof(sPeerInfo) - 1] = '\0';
    VQI_SET_ERROR(CME_ERR_PROTOCOL_HEADER, sPeerInfo);
    return -1;
}
