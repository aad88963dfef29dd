// The exchange over an IPCDA link: the context's set-up on the channel's shared buffers,
// the handshake and the reply reader, which poll the buffers' counters and flags in
// series of tests, asking the link between series whether the server is still there.
#include <sys/select.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "cm/cme/cme.h"
#include "cm/cmi/cmi.h"

namespace {

constexpr uint32_t kSeriesFirst     = 100000;  // tests in the first series; halved after each
constexpr uint32_t kTestsPerExpire  = 1000;
constexpr uint16_t kHandshakeRoom   = 32762;
constexpr int64_t  kQueueSliceUs    = 10000;   // each wait on the message queue

cmiIPCDABufferHead *cmiHead(cmbBlock *aBlock) { return reinterpret_cast<cmiIPCDABufferHead *>(aBlock); }

uint8_t *cmiIPCDAData(cmbBlock *aBlock) { return reinterpret_cast<uint8_t *>(aBlock) + CMI_IPCDA_DATA_OFFSET; }

uint32_t cmiLoad(uint32_t *aWord) { return std::atomic_ref<uint32_t>(*aWord).load(std::memory_order_acquire); }

void cmiStore(uint32_t *aWord, uint32_t aValue)
{
    std::atomic_ref<uint32_t>(*aWord).store(aValue, std::memory_order_release);
}

uint16_t cmiLoadDataSize(cmbBlock *aBlock)
{
    return std::atomic_ref<uint16_t>(aBlock->mDataSize).load(std::memory_order_acquire);
}

cmnLinkPeerIPCDA *cmiIPCDALink(cmiProtocolContext *aContext)
{
    return static_cast<cmnLinkPeerIPCDA *>(aContext->mLink);
}

// -1 with "Connection closed", the context marked disconnected, when the link finds the
// server gone.
int cmiIPCDACheckServer(cmiProtocolContext *aContext)
{
    vqp_bool_t   sClosed = VQP_FALSE;
    cmnLinkPeer *sLink   = aContext->mLink;
    if (sLink->mPeerOp->mCheck(sLink, &sClosed) != 0 || sClosed == VQP_TRUE) {
        aContext->mIsDisconnect = 1;
        VQI_RAISE(CME_ERR_CONNECTION_CLOSED);
    }
    return 0;
}

// How a wait for the server spins: the sleep between series, the expire count (0: none)
// and the deadline (VQP_TIME_INFINITE: none) of the connection's time limit.
struct cmiIPCDAWaitRule {
    uint32_t mSleepTime;
    uint32_t mExpireCount;
    int64_t  mDeadline;
};

// The series of waits: tests aReady until it holds. The server's presence is asked at
// the end of each series and, however long a series lasts on a busy machine, at least
// every CMN_SHM_PRESENCE_EVERY_US: -1 with "Connection closed" when it has gone, "Timed
// out" when the expire count or the deadline is reached. The clock is read after every
// failed test: on a busy core each yield may last a time slice or more, and a deadline
// looked at only every few yields would be overrun by that many slices; next to a
// yield, the read costs nothing.
template <class tReady> int cmiIPCDAWait(cmiProtocolContext *aContext, tReady aReady, const cmiIPCDAWaitRule &aRule)
{
    const uint64_t sLimit     = (uint64_t)aRule.mExpireCount * kTestsPerExpire;
    uint64_t       sTests     = 0;
    uint32_t       sSeries    = kSeriesFirst;
    int64_t        sNextCheck = cmnLinkShmNowUs() + CMN_SHM_PRESENCE_EVERY_US;
    for (;;) {
        for (uint32_t i = 0; i < sSeries; i++) {
            if (aReady()) {
                return 0;
            }
            sTests++;
            if (aRule.mExpireCount > 0 && sTests >= sLimit) {
                VQI_RAISE(CME_ERR_TIMED_OUT);
            }
            const int64_t sNow = cmnLinkShmNowUs();
            if (aRule.mDeadline != VQP_TIME_INFINITE && sNow > aRule.mDeadline) {
                VQI_RAISE(CME_ERR_TIMED_OUT);
            }
            if (sNow >= sNextCheck) {
                if (cmiIPCDACheckServer(aContext) != 0) {
                    return -1;
                }
                sNextCheck = sNow + CMN_SHM_PRESENCE_EVERY_US;
            }
            vqpThrYield();
        }
        if (cmiIPCDACheckServer(aContext) != 0) {
            return -1;
        }
        if (aRule.mSleepTime > 0) {
            struct timeval sSleep = {.tv_sec = (time_t)(aRule.mSleepTime / 1000000),
                                     .tv_usec = (suseconds_t)(aRule.mSleepTime % 1000000)};
            (void)select(0, nullptr, nullptr, nullptr, &sSleep);
        } else {
            vqpThrYield();
        }
        if (sSeries > 1) {
            sSeries /= 2;
        }
    }
}

bool cmiIPCDAReplyStarted(cmbBlock *aBuffer)
{
    return cmiLoad(&cmiHead(aBuffer)->mReadFlag) != CMI_IPCDA_FLAG_IDLE;
}

// The wait for the reply's start on the channel's queue, when the link uses one, for at
// most the queue's time-out and the deadline. The queue's name is the same on the whole
// machine for a channel of any server: a message may be taken by another server's
// client, or be one meant for another, or one left behind by a reply found without it.
// So a message only wakes the client, which then looks whether its own reply has
// started; and the wait is made of short waits, between which it looks at its reply and
// asks whether its server is still there.
int cmiIPCDAWaitQueue(cmiProtocolContext *aContext, cmbBlock *aBuffer, int64_t aDeadline)
{
    cmnLinkPeerIPCDA *sLink = cmiIPCDALink(aContext);
    if (sLink->mMessageQFlag != 1) {
        return 0;
    }
    const int64_t sQueueEnd = cmnLinkShmDeadline((int64_t)sLink->mMessageQTimeout * 1000000);
    const int64_t sEnd      = sQueueEnd < aDeadline ? sQueueEnd : aDeadline;
    while (!cmiIPCDAReplyStarted(aBuffer)) {
        const int64_t sSlice = cmnLinkShmSlice(sEnd, kQueueSliceUs);
        if (sSlice == 0) {
            VQI_RAISE(CME_ERR_TIMED_OUT);
        }
        struct timespec sUntil;
        (void)clock_gettime(CLOCK_REALTIME, &sUntil);
        sUntil.tv_nsec += (long)(sSlice % 1000000) * 1000;
        sUntil.tv_sec += (time_t)(sSlice / 1000000) + sUntil.tv_nsec / 1000000000;
        sUntil.tv_nsec %= 1000000000;
        char sMessage[8];
        if (mq_timedreceive(sLink->mMessageQ, sMessage, sizeof(sMessage), nullptr, &sUntil) >= 0) {
            continue;
        }
        if (errno != EINTR && errno != ETIMEDOUT) {
            VQI_RAISE(CME_ERR_TIMED_OUT);
        }
        if (cmiIPCDACheckServer(aContext) != 0) {
            return -1;
        }
    }
    return 0;
}

// A local block record over the read buffer's data, installed as the read block.
void cmiIPCDAInstallLocal(cmiProtocolContext *aContext, cmbBlock **aSavedBlock, cmbBlock *aLocalBlock)
{
    cmbBlock *sBuffer        = aContext->mReadBlock;
    *aSavedBlock             = sBuffer;
    *aLocalBlock             = {};
    aLocalBlock->mBlockSize  = CMB_BLOCK_IPCDA_SIZE;
    aLocalBlock->mDataSize   = CMP_HEADER_SIZE;
    aLocalBlock->mCursor     = CMP_HEADER_SIZE;
    aLocalBlock->mData       = cmiIPCDAData(sBuffer);
    cmtListInitNode(&aLocalBlock->mListNode, aLocalBlock);
    aContext->mReadBlock     = aLocalBlock;
}

// Takes the data size the server published, refusing one beyond the buffer: it bounds
// every read of the reply.
int cmiIPCDARefreshSize(cmbBlock *aBuffer, cmbBlock *aLocalBlock)
{
    uint16_t sSize = cmiLoadDataSize(aBuffer);
    if (sSize > CMB_BLOCK_IPCDA_SIZE) {
        VQI_RAISE(CME_ERR_PROTOCOL_MARSHAL);
    }
    aLocalBlock->mDataSize = sSize;
    return 0;
}

// Waits until the server has counted more than *aConsumed operations, then counts one.
int cmiIPCDANextOp(cmiProtocolContext *aContext, cmbBlock *aBuffer, uint32_t *aConsumed, const cmiIPCDAWaitRule &aRule)
{
    cmiIPCDABufferHead *sHead     = cmiHead(aBuffer);
    uint32_t            sConsumed = *aConsumed;
    if (cmiIPCDAWait(aContext, [&] { return cmiLoad(&sHead->mOpCount) > sConsumed; }, aRule) != 0) {
        if (vqiGetErrorCode() == CME_ERR_TIMED_OUT) {
            aContext->mIsDisconnect = 1;  // the reply's rest may still come: the channel is out of step
        }
        return -1;
    }
    *aConsumed = sConsumed + 1;
    return cmiIPCDARefreshSize(aBuffer, aContext->mReadBlock);
}

// Waits until the server has started its reply in aBuffer: first on the message queue
// when the link uses one, then on the buffer's flag.
int cmiIPCDAWaitReply(cmiProtocolContext *aContext, cmbBlock *aBuffer, const cmiIPCDAWaitRule &aRule)
{
    if (cmiIPCDAWaitQueue(aContext, aBuffer, aRule.mDeadline) != 0) {
        return -1;
    }
    return cmiIPCDAWait(aContext, [&] { return cmiIPCDAReplyStarted(aBuffer); }, aRule);
}

bool cmiIPCDATicketHolds(cmiProtocolContext *aContext)
{
    return cmnLinkShmTicketHolds(&cmiIPCDALink(aContext)->mDesc);
}

} // namespace

int cmiInitIPCDABuffer(cmiProtocolContext *aContext)
{
    cmnLinkPeerIPCDA *sLink  = cmiIPCDALink(aContext);
    uint8_t          *sRead  = cmnLinkPeerGetReadBlock(sLink);
    uint8_t          *sWrite = cmnLinkPeerGetWriteBlock(sLink);
    uint8_t          *sData  = cmnLinkPeerGetSimpleQueryData(sLink);
    if (sRead == nullptr || sWrite == nullptr || sData == nullptr) {
        VQI_RAISE(CME_ERR_CONNECTION_CLOSED);
    }
    // Always the link's current channel: a context connected again may have been given
    // another channel than before.
    aContext->mReadBlock               = reinterpret_cast<cmbBlock *>(sRead);
    aContext->mWriteBlock              = reinterpret_cast<cmbBlock *>(sWrite);
    aContext->mWriteHeader.mHeaderSign = CMP_HEADER_SIGN_CURRENT;
    aContext->mReadHeader.mHeaderSign  = CMP_HEADER_SIGN_CURRENT;
    sLink->mPacketType                 = CMP_PACKET_TYPE_CURRENT;
    aContext->mSimpleQueryDataBlock    = sData;
    aContext->mSimpleQueryDataSize     = sLink->mDataPartSize;
    return 0;
}

int cmiIPCDACheckReadFlag(cmiProtocolContext *aContext, cmbBlock *aBlock, uint32_t aSleepTime, uint32_t aExpireCount,
                          int64_t aTimeout)
{
    cmbBlock *sBuffer = aBlock != nullptr ? aBlock : aContext->mReadBlock;
    return cmiIPCDAWait(aContext, [&] { return cmiIPCDAReplyStarted(sBuffer); },
                        {.mSleepTime = aSleepTime, .mExpireCount = aExpireCount, .mDeadline = cmnLinkShmDeadline(aTimeout)});
}

int cmiIPCDAWaitWriteBlock(cmiProtocolContext *aContext, int64_t aTimeout)
{
    cmiIPCDABufferHead *sHead = cmiHead(aContext->mWriteBlock);
    return cmiIPCDAWait(aContext, [&] { return cmiLoad(&sHead->mReadFlag) != CMI_IPCDA_FLAG_TAKEN; },
                        {.mSleepTime = 0, .mExpireCount = 0, .mDeadline = cmnLinkShmDeadline(aTimeout)});
}

void cmiIPCDAReleaseRead(cmiProtocolContext *aContext, cmbBlock *aSavedBlock)
{
    if (aSavedBlock != nullptr) {
        aContext->mReadBlock = aSavedBlock;
    }
    if (aContext->mReadBlock != nullptr) {
        cmiIPCDABufferHead *sHead = cmiHead(aContext->mReadBlock);
        cmiStore(&sHead->mOpCount, 0);
        cmiStore(&sHead->mReadFlag, CMI_IPCDA_FLAG_IDLE);
    }
}

void cmiLinkPeerFinalizeCliReadForIPCDA(cmiProtocolContext *aContext) { cmiIPCDAReleaseRead(aContext, nullptr); }

int cmiIPCDAInitReadHandShakeResult(cmiProtocolContext *aContext, cmbBlock **aSavedBlock, cmbBlock *aLocalBlock,
                                    uint32_t *aConsumed, int64_t aTimeout)
{
    const cmiIPCDAWaitRule sRule = {.mSleepTime = 0, .mExpireCount = 0, .mDeadline = cmnLinkShmDeadline(aTimeout)};
    cmbBlock              *sBuffer = aContext->mReadBlock;
    cmiIPCDAInstallLocal(aContext, aSavedBlock, aLocalBlock);
    *aConsumed = 0;
    if (cmiIPCDAWaitReply(aContext, sBuffer, sRule) != 0 || cmiIPCDANextOp(aContext, sBuffer, aConsumed, sRule) != 0) {
        return 0;
    }
    return 1;
}

int cmiIPCDAHandShakeResultCallback(cmiProtocolContext *aContext, cmbBlock **aSavedBlock, uint32_t *aConsumed,
                                    int64_t aTimeout)
{
    const cmiIPCDAWaitRule sRule   = {.mSleepTime = 0, .mExpireCount = 0, .mDeadline = cmnLinkShmDeadline(aTimeout)};
    cmbBlock              *sBuffer = *aSavedBlock;
    int                    sResult = 0;
    // The accepted answer's code and its five bytes, then the closing operation.
    if (cmiSkipBytes(aContext, 6) == 0 && cmiIPCDANextOp(aContext, sBuffer, aConsumed, sRule) == 0 &&
        cmiSkipBytes(aContext, 1) == 0) {
        sResult = 1;
    }
    cmiIPCDAReleaseRead(aContext, sBuffer);
    *aSavedBlock = nullptr;
    return sResult;
}

int cmiConnectIPCDA(cmiProtocolContext *aContext, int64_t aTimeout)
{
    const int64_t sDeadline = cmnLinkShmDeadline(aTimeout);
    if (cmiInitIPCDABuffer(aContext) != 0) {
        return -1;
    }
    cmbBlock           *sBlock = aContext->mWriteBlock;
    cmiIPCDABufferHead *sHead  = cmiHead(sBlock);
    if (cmiLoad(&sHead->mWriteFlag) != CMI_IPCDA_FLAG_TAKEN) {
        // The server must have taken the last request before the buffer is filled again.
        if (cmiIPCDAWaitWriteBlock(aContext, aTimeout) != 0) {
            return -1;
        }
        cmiStore(&sHead->mWriteFlag, CMI_IPCDA_FLAG_TAKEN);
        sBlock->mCursor    = CMP_HEADER_SIZE;
        sBlock->mDataSize  = CMP_HEADER_SIZE;
        sBlock->mBlockSize = CMB_BLOCK_IPCDA_SIZE;
        sBlock->mData      = cmiIPCDAData(sBlock);
        cmiStore(&sHead->mReadFlag, CMI_IPCDA_FLAG_TAKEN);
    }
    if (sBlock->mCursor > kHandshakeRoom) {
        VQI_RAISE(CME_ERR_PROTOCOL_MARSHAL);
    }
    const uint8_t sRequest[CMI_HANDSHAKE_SIZE] = {
        CMP_OP_DB_Handshake, CMP_MODULE_DB, CMI_PROTOCOL_MAJOR, CMI_PROTOCOL_MINOR, CMI_PROTOCOL_PATCH, 0,
    };
    memcpy(sBlock->mData + sBlock->mCursor, sRequest, sizeof(sRequest));
    sBlock->mCursor = (uint16_t)(sBlock->mCursor + sizeof(sRequest));
    std::atomic_ref<uint16_t>(sBlock->mDataSize).store(sBlock->mCursor, std::memory_order_release);
    std::atomic_ref<uint32_t>(sHead->mOpCount).fetch_add(1, std::memory_order_acq_rel);
    sBlock->mData[sBlock->mCursor] = CMP_OP_DB_IPCDALastOpEnded;
    sBlock->mCursor++;
    std::atomic_ref<uint16_t>(sBlock->mDataSize).store(sBlock->mCursor, std::memory_order_release);
    std::atomic_ref<uint32_t>(sHead->mOpCount).fetch_add(1, std::memory_order_acq_rel);
    cmiStore(&sHead->mWriteFlag, CMI_IPCDA_FLAG_COMPLETE);

    cmbBlock *sSaved = nullptr;
    cmbBlock  sLocal;
    uint32_t  sConsumed = 0;
    const int64_t sLeft = sDeadline == VQP_TIME_INFINITE ? VQP_TIME_INFINITE : sDeadline - cmnLinkShmNowUs();
    if (cmiIPCDAInitReadHandShakeResult(aContext, &sSaved, &sLocal, &sConsumed, sLeft) != 1) {
        cmiIPCDAReleaseRead(aContext, sSaved);
        return -1;
    }
    if (cmiConnectAnswer(aContext) != 0) {
        cmiIPCDAReleaseRead(aContext, sSaved);
        return -1;
    }
    return cmiIPCDAHandShakeResultCallback(aContext, &sSaved, &sConsumed, sLeft) == 1 ? 0 : -1;
}

int cmiRecvIPCDA(cmiProtocolContext *aContext, void *aUserContext, uint32_t aExpireCount, uint32_t aSleepTime,
                 int64_t aTimeout)
{
    if (aContext->mIsDisconnect == 1) {
        VQI_RAISE(CME_ERR_CONNECTION_CLOSED);
    }
    if (!cmiIPCDATicketHolds(aContext)) {
        VQI_RAISE(CME_ERR_CONNECTION_CLOSED);  // the channel belongs to another link now
    }
    // One deadline for the whole reply: a server that stops half-way through, or counts
    // operations without ever closing the reply, is waited for no longer than that.
    const cmiIPCDAWaitRule sRule = {
        .mSleepTime = aSleepTime, .mExpireCount = aExpireCount, .mDeadline = cmnLinkShmDeadline(aTimeout)};
    cmbBlock *sBuffer = aContext->mReadBlock;
    if (cmiIPCDAWaitReply(aContext, sBuffer, sRule) != 0) {
        cmiIPCDAReleaseRead(aContext, nullptr);
        return -1;
    }
    cmbBlock   *sSaved = nullptr;
    cmbBlock    sLocal;
    uint32_t    sConsumed = 0;
    cmpModule  *sModule   = aContext->mModule;
    int         sRc       = -1;
    cmiIPCDAInstallLocal(aContext, &sSaved, &sLocal);
    for (;;) {
        if (cmiIPCDANextOp(aContext, sBuffer, &sConsumed, sRule) != 0) {
            break;
        }
        if (sLocal.mCursor >= sLocal.mDataSize) {
            VQI_SET_ERROR(CME_ERR_PROTOCOL_MARSHAL);
            break;
        }
        uint8_t sOpID = sLocal.mData[sLocal.mCursor];
        if (sOpID >= sModule->mOpMax) {
            VQI_SET_ERROR(CME_ERR_INVALID_OPERATION);
            break;
        }
        sLocal.mCursor++;
        if (sOpID == CMP_OP_DB_IPCDALastOpEnded) {
            sRc = 0;
            break;
        }
        aContext->mProtocol.mOpID = sOpID;
        if (sModule->mCallbackFunction[sOpID](aContext, &aContext->mProtocol, aContext->mOwner, aUserContext) != 0) {
            break;
        }
    }
    cmiIPCDAReleaseRead(aContext, sSaved);
    return sRc;
}
