// An in-memory peer link for the protocol context's tests: a test-only link record and
// operation tables over one end of a SOCK_SEQPACKET socket pair, so that every block
// sent is one message the test reads back whole, and every packet the test writes
// arrives as one block. The other end is the test's "server".
//
// Send is non-blocking and reports a full socket with the retry-class "would be
// blocked" error, as a real stream link does; a send can also be made to fail hard.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "cm/cme/cme.h"
#include "cm/cmi/cmi.h"
#include "core/vql/vql.h"

namespace zeph::test {

struct FakeLink : cmnLinkPeer {
    vqpSock  mSock{-1, VQP_FALSE};  // the context's end
    int      mServerFd       = -1;  // the test's end
    bool     mFailSends      = false;
    uint32_t mSendCount      = 0;   // blocks handed over successfully
    uint32_t mReqCompletes   = 0;
};

inline int fakeLinkNoop(cmnLink *) { return 0; }
inline int fakeLinkGetSocket(cmnLink *aLink, void **aSocket)
{
    *aSocket = &static_cast<FakeLink *>(aLink)->mSock;
    return 0;
}

inline int fakeLinkSend(cmnLinkPeer *aLink, cmbBlock *aBlock)
{
    FakeLink *sLink = static_cast<FakeLink *>(aLink);
    if (sLink->mFailSends) {
        VQI_RAISE(CME_ERR_WRITE);
    }
    ssize_t sSent = send(sLink->mSock.mHandle, aBlock->mData, aBlock->mDataSize, MSG_DONTWAIT);
    if (sSent < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            VQI_RAISE(CME_ERR_SOCKET_WOULD_BLOCK);
        }
        VQI_RAISE(CME_ERR_WRITE);
    }
    sLink->mSendCount++;
    if (aLink->mPacketType == CMP_PACKET_TYPE_LEGACY) {
        // On the older path the link takes the block over once it is sent.
        aLink->mPool->mOp->mFreeBlock(aLink->mPool, aBlock);
    }
    return 0;
}

inline int fakeLinkRecv(cmnLinkPeer *aLink, cmbBlock **aBlock, cmpHeader *aHeader, int64_t aTimeout)
{
    FakeLink *sLink  = static_cast<FakeLink *>(aLink);
    cmbBlock *sBlock = *aBlock;
    pollfd    sPoll  = {sLink->mSock.mHandle, POLLIN, 0};
    int       sWait  = aTimeout == VQP_TIME_INFINITE ? -1 : (int)(aTimeout / 1000);
    if (poll(&sPoll, 1, sWait) == 0) {
        VQI_RAISE(CME_ERR_TIMED_OUT);
    }
    ssize_t sGot = recv(sLink->mSock.mHandle, sBlock->mData, sBlock->mBlockSize, 0);
    if (sGot <= 0) {
        VQI_RAISE(CME_ERR_CONNECTION_CLOSED);
    }
    sBlock->mDataSize = (uint16_t)sGot;
    return cmpHeaderReadPacket(&aLink->mPacketType, aHeader, sBlock, nullptr, aLink);
}

inline int fakeLinkReqComplete(cmnLinkPeer *aLink)
{
    static_cast<FakeLink *>(aLink)->mReqCompletes++;
    return 0;
}

inline int fakeLinkAllocBlock(cmnLinkPeer *aLink, cmbBlock **aBlock)
{
    if (aLink->mPool->mOp->mAllocBlock(aLink->mPool, aBlock) != 0) {
        return -1;
    }
    (*aBlock)->mCursor   = CMP_HEADER_SIZE;
    (*aBlock)->mDataSize = CMP_HEADER_SIZE;
    return 0;
}

inline int fakeLinkFreeBlock(cmnLinkPeer *aLink, cmbBlock *aBlock)
{
    return aLink->mPool->mOp->mFreeBlock(aLink->mPool, aBlock);
}

inline const cmnLinkOp gFakeLinkOp = {
    .mName            = "FAKE-PEER",
    .mInitialize      = fakeLinkNoop,
    .mFinalize        = fakeLinkNoop,
    .mClose           = fakeLinkNoop,
    .mGetSocket       = fakeLinkGetSocket,
    .mGetDispatchInfo = nullptr,
    .mSetDispatchInfo = nullptr,
};

inline const cmnLinkPeerOp gFakeLinkPeerOp = {
    .mSetBlockingMode   = nullptr,
    .mGetInfo           = nullptr,
    .mGetDesc           = nullptr,
    .mConnect           = nullptr,
    .mSetOptions        = nullptr,
    .mAllocChannel      = nullptr,
    .mHandshake         = nullptr,
    .mShutdown          = nullptr,
    .mRecv              = fakeLinkRecv,
    .mSend              = fakeLinkSend,
    .mReqComplete       = fakeLinkReqComplete,
    .mResComplete       = nullptr,
    .mCheck             = nullptr,
    .mHasPendingRequest = nullptr,
    .mAllocBlock        = fakeLinkAllocBlock,
    .mFreeBlock         = fakeLinkFreeBlock,
    .mReserved1         = nullptr,
    .mReserved2         = nullptr,
    .mReserved3         = nullptr,
    .mReserved4         = nullptr,
    .mGetSndBufSize     = nullptr,
    .mSetSndBufSize     = nullptr,
    .mGetRcvBufSize     = nullptr,
    .mSetRcvBufSize     = nullptr,
};

// A link over a fresh socket pair, taking its blocks from aPool. It poses as a TCP
// client link, so that a wait for writability polls its socket.
inline void fakeLinkOpen(FakeLink *aLink, cmbPool *aPool)
{
    int sFds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sFds), 0);
    aLink->mType        = CMN_LINK_TYPE_PEER_CLIENT;
    aLink->mImpl        = CMN_LINK_IMPL_TCP;
    aLink->mFeature     = 0;
    aLink->mOp          = &gFakeLinkOp;
    aLink->mPacketType  = CMP_PACKET_TYPE_UNKNOWN;
    aLink->mPool        = aPool;
    aLink->mUserPointer = nullptr;
    aLink->mPeerOp      = &gFakeLinkPeerOp;
    aLink->mSock        = {sFds[0], VQP_TRUE};
    aLink->mServerFd    = sFds[1];
    vqlListNode *sNodes[] = {&aLink->mDispatchListNode, &aLink->mReadyListNode};
    for (vqlListNode *sNode : sNodes) {
        cmtListInitNode(sNode, aLink);
    }
}

inline void fakeLinkClose(FakeLink *aLink)
{
    close(aLink->mSock.mHandle);
    close(aLink->mServerFd);
}

// One packet as the server's side sees it.
struct Packet {
    cmpHeader            mHeader{};
    std::vector<uint8_t> mPayload;
};

// A current-layout packet with the given sequence number (bit 31 for the last block)
// and flags around aPayload.
inline std::vector<uint8_t> makePacket(uint32_t aSerial, const std::vector<uint8_t> &aPayload, uint16_t aFlags = 0,
                                       uint8_t aSign = CMP_HEADER_SIGN_CURRENT)
{
    std::vector<uint8_t> sBytes(CMP_HEADER_SIZE, 0);
    sBytes[0] = aSign;
    cmtPutBE16(&sBytes[2], (uint16_t)aPayload.size());
    cmtPutBE32(&sBytes[4], aSerial);
    cmtPutBE16(&sBytes[8], aFlags);
    sBytes.insert(sBytes.end(), aPayload.begin(), aPayload.end());
    return sBytes;
}

inline void serverSend(FakeLink *aLink, const std::vector<uint8_t> &aPacket)
{
    ASSERT_EQ(send(aLink->mServerFd, aPacket.data(), aPacket.size(), 0), (ssize_t)aPacket.size());
}

// Reads one packet the context sent; false when none arrives within aWaitMs.
inline bool serverRecv(FakeLink *aLink, Packet *aPacket, int aWaitMs = 1000)
{
    pollfd sPoll = {aLink->mServerFd, POLLIN, 0};
    if (poll(&sPoll, 1, aWaitMs) != 1) {
        return false;
    }
    std::vector<uint8_t> sBytes(CMB_BLOCK_DEFAULT_SIZE + 1);
    ssize_t              sGot = recv(aLink->mServerFd, sBytes.data(), sBytes.size(), 0);
    if (sGot < CMP_HEADER_SIZE) {
        return false;
    }
    aPacket->mHeader.mHeaderSign    = sBytes[0];
    aPacket->mHeader.mPayloadLength = cmtGetBE16(&sBytes[2]);
    aPacket->mHeader.mSerialNo      = cmtGetBE32(&sBytes[4]);
    aPacket->mHeader.mFlags         = cmtGetBE16(&sBytes[8]);
    aPacket->mPayload.assign(sBytes.begin() + CMP_HEADER_SIZE, sBytes.begin() + sGot);
    return true;
}

} // namespace zeph::test
