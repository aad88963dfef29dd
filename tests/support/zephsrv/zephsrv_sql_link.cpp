// Framing for the SQL mode over a peer link.
#include "support/zephsrv/zephsrv_sql_link.h"

#include <sys/socket.h>

#include <cstring>

#include "cm/cme/cme.h"
#include "cm/cmp/cmp.h"
#include "core/vql/vql.h"

namespace zeph::test::sql {

namespace {
// Turns blocks of a peer link into whole request messages and reply parts back into blocks.
// Reading collects payloads until a block marked as the last; sending gives each part a block of
// its own and marks the final one. Each direction keeps its own sequence number, which runs on
// from message to message, so one skipped or repeated block ends the read. A broken framing rule
// is reported to the shared state as a fault, while a plain link failure just returns false.
constexpr int64_t kPollUs = 50000;  // each wait, between looks at the stop flag
}

SqlLink::SqlLink(cmiLink *aLink, int32_t aLinkImpl, SqlShared &aShared)
    : mLink(static_cast<cmnLinkPeer *>(aLink)), mLinkImpl(aLinkImpl), mShared(aShared)
{
    if (mLink->mPeerOp->mAllocBlock(mLink, &mBlock) != 0) {
        // A failed allocation shows up later: read() returns false at once when there is no block.
        mBlock = nullptr;
    }
}

SqlLink::~SqlLink()
{
    if (mBlock != nullptr) {
        (void)mLink->mPeerOp->mFreeBlock(mLink, mBlock);
    }
}

bool SqlLink::read(std::vector<uint8_t> *aPayload, const std::function<bool()> &aLeaving)
{
    aPayload->clear();
    if (mBlock == nullptr) {
        return false;
    }
    for (;;) {
        cmpHeader sHeader;
        mBlock->mDataSize = 0;
        mBlock->mCursor   = 0;
        if (mLink->mPeerOp->mRecv(mLink, &mBlock, &sHeader, kPollUs) != 0) {
            // A timeout just means that nothing has arrived yet, so the wait starts again unless
            // the caller is leaving; other errors end the read.
            if (vqiGetErrorCode() == CME_ERR_TIMED_OUT && !aLeaving()) {
                continue;
            }
            return false;
        }
        if (sHeader.mHeaderSign != CMP_HEADER_SIGN_CURRENT) {
            mShared.fault("header sign " + std::to_string(sHeader.mHeaderSign));
            return false;
        }
        // The serial field also carries the last-block flag, so the mask takes it off before
        // comparing. After a two-block message numbered 0 and 1, the next must start at 2.
        const uint32_t sSerial = sHeader.mSerialNo & CMP_HEADER_SERIAL_MASK;
        if (sSerial != mReadSeq) {
            mShared.fault("sequence " + std::to_string(sSerial) + ", expected " + std::to_string(mReadSeq));
            return false;
        }
        mReadSeq                = (sSerial + 1) & CMP_HEADER_SERIAL_MASK;
        const uint8_t *sPayload = mBlock->mData + CMP_HEADER_SIZE;
        if (cmpHeaderIsCompressed(&sHeader) == VQP_TRUE) {
            // Room for the largest payload is set aside first, then just the sLength bytes really
            // produced are appended.
            std::vector<uint8_t> sPlain(SqlReplyWriter::kMaxPayload);
            uint32_t             sLength = 0;
            if (vqlDecompress(sPayload, sHeader.mPayloadLength, sPlain.data(), (uint32_t)sPlain.size(), &sLength) != 0) {
                mShared.fault("block that does not decompress");
                return false;
            }
            aPayload->insert(aPayload->end(), sPlain.begin(), sPlain.begin() + sLength);
        } else {
            aPayload->insert(aPayload->end(), sPayload, sPayload + sHeader.mPayloadLength);
        }
        if (cmpHeaderIsLastBlock(&sHeader) == VQP_TRUE) {
            return true;
        }
        // On false, aPayload may still hold the blocks gathered so far, so callers must not take
        // it for a message.
        if (!betweenBlocks()) {
            return false;
        }
    }
}

bool SqlLink::send(const std::vector<std::vector<uint8_t>> &aBlocks, bool aBreakOff)
{
    for (size_t i = 0; i < aBlocks.size(); i++) {
        // Checked before the copy below and before the size is narrowed to the 16-bit cursor.
        if (aBlocks[i].size() > SqlReplyWriter::kMaxPayload) {
            mShared.fault("a reply part of " + std::to_string(aBlocks[i].size()) + " bytes fits no block");
            return false;
        }
        cmbBlock *sBlock = nullptr;
        if (mLink->mPeerOp->mAllocBlock(mLink, &sBlock) != 0) {
            return false;
        }
        memcpy(sBlock->mData + CMP_HEADER_SIZE, aBlocks[i].data(), aBlocks[i].size());
        sBlock->mCursor   = (uint16_t)(CMP_HEADER_SIZE + aBlocks[i].size());
        sBlock->mDataSize = sBlock->mCursor;
        cmpHeader sHeader;
        cmpHeaderInitialize(&sHeader);
        sHeader.mLayout7.mSessionID = mSessionId;
        // Of three parts, the third alone gets the flag; with aBreakOff none does, so the peer is
        // left waiting for more.
        sHeader.mSerialNo           = mWriteSeq | (i + 1 == aBlocks.size() && !aBreakOff ? CMP_HEADER_SERIAL_LAST : 0);
        cmpHeaderWrite(&sHeader, sBlock);
        mWriteSeq = (mWriteSeq + 1) & CMP_HEADER_SERIAL_MASK;
        const bool sSent = mLink->mPeerOp->mSend(mLink, sBlock) == 0;
        (void)mLink->mPeerOp->mFreeBlock(mLink, sBlock);
        if (!sSent) {
            return false;
        }
        // A broken-off reply stops after its first block and reports false, just as a failed send
        // does.
        if (aBreakOff) {
            return false;
        }
    }
    return true;
}

void SqlLink::close() { (void)cmiShutdownLink(mLink, SHUT_RDWR); }

void SqlLink::reset()
{
    void *sSocket = nullptr;
    if (mLink->mOp->mGetSocket(mLink, &sSocket) == 0 && sSocket != nullptr) {
        // Lingering for zero seconds makes the close drop unsent data and reset a TCP connection,
        // so it must be set before the link is closed.
        struct linger sLinger = {.l_onoff = 1, .l_linger = 0};
        (void)setsockopt(static_cast<vqpSock *>(sSocket)->mHandle, SOL_SOCKET, SO_LINGER, &sLinger, sizeof(sLinger));
    }
    (void)cmiCloseLink(mLink);
}

} // namespace zeph::test::sql
