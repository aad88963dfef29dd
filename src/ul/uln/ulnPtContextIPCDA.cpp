// The shared request block of IPCDA links: taken before a request is written into it,
// counted request by request, and ended with the closing operation so that the server
// picks the message up where it lies. The server process reads the block's counter and
// state words while the driver writes them, so they change only through atomics (the
// data size is published before the counter that tells the server to look at it).
#include "ul/uln/ulnPtContext.h"

#include <atomic>
#include <cstring>

#include "core/vqe/vqe.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDiag.h"

namespace {

cmiIPCDABufferHead *headOf(cmbBlock *aBlock)
{
    return reinterpret_cast<cmiIPCDABufferHead *>(aBlock);
}

std::atomic_ref<uint32_t> word(uint32_t &aWord)
{
    return std::atomic_ref<uint32_t>(aWord);
}

void publishDataSize(cmbBlock *aBlock)
{
    std::atomic_ref<uint16_t>(aBlock->mDataSize).store(aBlock->mCursor, std::memory_order_release);
}

// The link's Check; a closed link marks the context disconnected and records why.
bool linkClosed(ulnFnContext *aFnContext, cmiProtocolContext *aCm)
{
    vqp_bool_t sClosed = VQP_FALSE;
    if (cmiCheckLink(aCm->mLink, &sClosed) == 0 && sClosed == VQP_FALSE) {
        return false;
    }
    aCm->mIsDisconnect = 1;
    (void)ulnErrHandleCmError(aFnContext, nullptr);
    return true;
}

}  // namespace

bool ulnIPCDABlockTaken(ulnPtContext *aPtContext)
{
    cmiIPCDABufferHead *sHead = headOf(aPtContext->mCmiPtContext.mWriteBlock);
    return word(sHead->mWriteFlag).load(std::memory_order_acquire) == CMI_IPCDA_FLAG_TAKEN;
}

int32_t ulnTakeIPCDABlock(ulnFnContext *aFnContext, ulnPtContext *aPtContext)
{
    cmiProtocolContext *sCm = &aPtContext->mCmiPtContext;
    cmbBlock *sBlock = sCm->mWriteBlock;
    cmiIPCDABufferHead *sHead = headOf(sBlock);
    if (ulnIPCDABlockTaken(aPtContext)) {
        return 0;  // a message is being written: this request joins it
    }
    // A link whose server went away, or whose channel the server gave to another client
    // (it started again), writes no message more.
    if (linkClosed(aFnContext, sCm)) {
        return -1;
    }
    // The server still holds the block while it has not taken the previous message; a
    // server that stopped is waited for no longer than the connection's time-out.
    ulnDbc *sDbc = ulnDiagFindDbc(aFnContext->mHandle.mObj);
    if (cmiIPCDAWaitWriteBlock(sCm, sDbc != nullptr ? sDbc->mConnectionTimeoutUsec : VQP_TIME_INFINITE) != 0) {
        (void)ulnErrHandleCmError(aFnContext, nullptr);
        return -1;
    }
    (void)word(sHead->mWriteFlag).exchange(CMI_IPCDA_FLAG_TAKEN, std::memory_order_acq_rel);
    sBlock->mCursor = CMI_BLOCK_HEADER_SIZE;
    publishDataSize(sBlock);
    sBlock->mBlockSize = CMB_BLOCK_IPCDA_SIZE;
    sBlock->mData = reinterpret_cast<uint8_t *>(sBlock) + CMI_IPCDA_DATA_OFFSET;
    (void)word(sHead->mReadFlag).exchange(CMI_IPCDA_FLAG_TAKEN, std::memory_order_acq_rel);
    return 0;
}

void ulnCountIPCDARequest(ulnPtContext *aPtContext)
{
    cmbBlock *sBlock = aPtContext->mCmiPtContext.mWriteBlock;
    aPtContext->mNeedReadProtocol += 1;
    publishDataSize(sBlock);
    (void)word(headOf(sBlock)->mOpCount).fetch_add(1, std::memory_order_acq_rel);
}

void ulnUnwriteIPCDARequests(ulnPtContext *aPtContext, uint16_t aFrom, uint32_t aOps)
{
    cmbBlock *sBlock = aPtContext->mCmiPtContext.mWriteBlock;
    sBlock->mCursor = aFrom;
    publishDataSize(sBlock);
    (void)word(headOf(sBlock)->mOpCount).fetch_sub(aOps, std::memory_order_acq_rel);
    aPtContext->mNeedReadProtocol -= (int32_t)aOps;
    if (aPtContext->mNeedReadProtocol < 0) {
        aPtContext->mNeedReadProtocol = 0;  // a call since the requests were written began at 0
    }
}

void ulnRewriteIPCDARequests(ulnPtContext *aPtContext, const uint8_t *aBytes, uint32_t aLength, uint32_t aOps)
{
    cmbBlock *sBlock = aPtContext->mCmiPtContext.mWriteBlock;
    std::memcpy(sBlock->mData + sBlock->mCursor, aBytes, aLength);
    sBlock->mCursor = (uint16_t)(sBlock->mCursor + aLength);
    aPtContext->mNeedReadProtocol += (int32_t)aOps;
    publishDataSize(sBlock);
    (void)word(headOf(sBlock)->mOpCount).fetch_add(aOps, std::memory_order_acq_rel);
}

void ulnEndIPCDARequest(ulnPtContext *aPtContext, bool aSetBlockSize)
{
    cmbBlock *sBlock = aPtContext->mCmiPtContext.mWriteBlock;
    cmiIPCDABufferHead *sHead = headOf(sBlock);
    if (aSetBlockSize) {
        sBlock->mBlockSize = CMB_BLOCK_IPCDA_SIZE;
    }
    // Every writer leaves room for this byte.
    VQE_ASSERT(sBlock->mCursor < CMB_BLOCK_IPCDA_SIZE);
    publishDataSize(sBlock);
    sBlock->mData[sBlock->mCursor] = CMP_OP_DB_IPCDALastOpEnded;
    sBlock->mCursor++;
    publishDataSize(sBlock);
    (void)word(sHead->mOpCount).fetch_add(1, std::memory_order_acq_rel);
    (void)word(sHead->mWriteFlag).exchange(CMI_IPCDA_FLAG_COMPLETE, std::memory_order_acq_rel);
}

void ulnDropIPCDARequest(ulnPtContext *aPtContext)
{
    cmbBlock *sBlock = aPtContext->mCmiPtContext.mWriteBlock;
    cmiIPCDABufferHead *sHead = headOf(sBlock);
    sBlock->mCursor = CMI_BLOCK_HEADER_SIZE;
    publishDataSize(sBlock);
    (void)word(sHead->mOpCount).exchange(0, std::memory_order_acq_rel);
    (void)word(sHead->mWriteFlag).exchange(0, std::memory_order_acq_rel);
    (void)word(sHead->mReadFlag).exchange(0, std::memory_order_acq_rel);
    aPtContext->mNeedReadProtocol = 0;
    ulnPtContextForgetUnsent(aPtContext);
}
