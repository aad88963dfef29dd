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
// from the first header it reads and keeps it (the packet type). Records are used by one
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
// is decided by *aPacketType (the link's packet type), which the first header read sets
// for good. A short block, an unknown sign or a payload longer than the block can hold
// fail with "Protocol header error.(<0%s>)" carrying the peer's description.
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
