// Block pools: the LOCAL and IPC implementations over an element pool, the IPCDA one
// that hands out nothing, and the process-wide shared pools.
#include <atomic>
#include <cstring>

#include "cm/cmb/cmb.h"
#include "cm/cme/cme.h"
#include "core/vqe/vqe.h"

cmbPool *gCmbPoolSharedPoolClient[CMB_POOL_IMPL_MAX] = {nullptr, nullptr, nullptr, nullptr};

namespace {

// One element of a LOCAL or IPC pool: the block record, its data right behind it.
uint64_t cmbPoolElementSize(const cmbPool *aPool)
{
    return sizeof(cmbBlock) + aPool->mBlockSize;
}

int cmbPoolInitializeMemPool(cmbPool *aPool)
{
    // A negative parallel factor gives one sub-pool per processor.
    if (vqlMemPoolCreate(&aPool->mMemPool, cmbPoolElementSize(aPool), CMB_POOL_BLOCKS_PER_CHUNK, -1) != 0) {
        return -1;
    }
    return 0;
}

int cmbPoolFinalizeMemPool(cmbPool *aPool)
{
    vqlMemPoolDestroy(&aPool->mMemPool);
    return 0;
}

int cmbPoolAllocMemBlock(cmbPool *aPool, cmbBlock **aBlock)
{
    void *sElement = nullptr;
    if (vqlMemPoolAlloc(&aPool->mMemPool, &sElement) != 0) {
        *aBlock = nullptr;
        return -1;
    }
    cmbBlock *sBlock  = static_cast<cmbBlock *>(sElement);
    sBlock->mBlockSize = aPool->mBlockSize;
    sBlock->mDataSize  = 0;
    sBlock->mCursor    = 0;
    cmtListInitNode(&sBlock->mListNode, sBlock);
    sBlock->mData = reinterpret_cast<uint8_t *>(sBlock + 1);
    sBlock->mSecret = 0;
    *aBlock       = sBlock;
    return 0;
}

int cmbPoolFreeMemBlock(cmbPool *aPool, cmbBlock *aBlock)
{
    // A block may still sit in a send queue or read list; it must not stay linked there.
    cmtListRemove(&aBlock->mListNode);
    if (aBlock->mSecret != 0) {
        explicit_bzero(aBlock->mData, aBlock->mBlockSize);
        aBlock->mSecret = 0;
    }
    vqlMemPoolFree(&aPool->mMemPool, aBlock);
    return 0;
}

} // namespace

int cmbPoolInitializeLOCAL(cmbPool *aPool) { return cmbPoolInitializeMemPool(aPool); }
int cmbPoolFinalizeLOCAL(cmbPool *aPool) { return cmbPoolFinalizeMemPool(aPool); }
int cmbPoolAllocBlockLOCAL(cmbPool *aPool, cmbBlock **aBlock) { return cmbPoolAllocMemBlock(aPool, aBlock); }
int cmbPoolFreeBlockLOCAL(cmbPool *aPool, cmbBlock *aBlock) { return cmbPoolFreeMemBlock(aPool, aBlock); }

int cmbPoolInitializeIPC(cmbPool *aPool) { return cmbPoolInitializeMemPool(aPool); }
int cmbPoolFinalizeIPC(cmbPool *aPool) { return cmbPoolFinalizeMemPool(aPool); }
int cmbPoolAllocBlockIPC(cmbPool *aPool, cmbBlock **aBlock) { return cmbPoolAllocMemBlock(aPool, aBlock); }
int cmbPoolFreeBlockIPC(cmbPool *aPool, cmbBlock *aBlock) { return cmbPoolFreeMemBlock(aPool, aBlock); }

int cmbPoolInitializeIPCDA(cmbPool *) { return 0; }
int cmbPoolFinalizeIPCDA(cmbPool *) { return 0; }
int cmbPoolAllocBlockIPCDA(cmbPool *, cmbBlock **aBlock)
{
    *aBlock = nullptr;
    return 0;
}
int cmbPoolFreeBlockIPCDA(cmbPool *, cmbBlock *) { return 0; }

const cmbPoolOp gCmbPoolOpLOCALClient = {
    .mName       = "LOCAL",
    .mInitialize = cmbPoolInitializeLOCAL,
    .mFinalize   = cmbPoolFinalizeLOCAL,
    .mAllocBlock = cmbPoolAllocBlockLOCAL,
    .mFreeBlock  = cmbPoolFreeBlockLOCAL,
};

const cmbPoolOp gCmbPoolOpIPCClient = {
    .mName       = "IPC",
    .mInitialize = cmbPoolInitializeIPC,
    .mFinalize   = cmbPoolFinalizeIPC,
    .mAllocBlock = cmbPoolAllocBlockIPC,
    .mFreeBlock  = cmbPoolFreeBlockIPC,
};

const cmbPoolOp gCmbPoolOpIPCDAClient = {
    .mName       = "IPCDA",
    .mInitialize = cmbPoolInitializeIPCDA,
    .mFinalize   = cmbPoolFinalizeIPCDA,
    .mAllocBlock = cmbPoolAllocBlockIPCDA,
    .mFreeBlock  = cmbPoolFreeBlockIPCDA,
};

int cmbPoolMapLOCAL(cmbPool *aPool)
{
    aPool->mOp = &gCmbPoolOpLOCALClient;
    return 0;
}
int cmbPoolMapIPC(cmbPool *aPool)
{
    aPool->mOp = &gCmbPoolOpIPCClient;
    return 0;
}
int cmbPoolMapIPCDA(cmbPool *aPool)
{
    aPool->mOp = &gCmbPoolOpIPCDAClient;
    return 0;
}

uint32_t cmbPoolSizeLOCAL() { return sizeof(cmbPool); }
uint32_t cmbPoolSizeIPC() { return sizeof(cmbPool); }
uint32_t cmbPoolSizeIPCDA() { return sizeof(cmbPool); }

const cmbPoolAllocInfo gCmbPoolAllocInfoClient[CMB_POOL_IMPL_MAX] = {
    [CMB_POOL_IMPL_NONE]  = {.mMap = nullptr, .mSize = nullptr},
    [CMB_POOL_IMPL_LOCAL] = {.mMap = cmbPoolMapLOCAL, .mSize = cmbPoolSizeLOCAL},
    [CMB_POOL_IMPL_IPC]   = {.mMap = cmbPoolMapIPC, .mSize = cmbPoolSizeIPC},
    [CMB_POOL_IMPL_IPCDA] = {.mMap = cmbPoolMapIPCDA, .mSize = cmbPoolSizeIPCDA},
};

int cmbPoolAlloc(cmbPool **aPool, uint8_t aImpl, uint16_t aBlockSize)
{
    VQE_ASSERT(aImpl < CMB_POOL_IMPL_MAX);
    const cmbPoolAllocInfo *sAllocInfo = &gCmbPoolAllocInfoClient[aImpl];
    VQE_ASSERT(sAllocInfo->mMap != NULL);
    VQE_ASSERT(sAllocInfo->mSize != NULL);

    void *sMemory = nullptr;
    if (vqpMemCalloc(&sMemory, 1, sAllocInfo->mSize()) != 0) {
        return -1;
    }
    cmbPool *sPool    = static_cast<cmbPool *>(sMemory);
    sPool->mBlockSize = aBlockSize;
    if (sAllocInfo->mMap(sPool) != 0 || sPool->mOp->mInitialize(sPool) != 0) {
        vqpMemFree(sPool);
        return -1;
    }
    *aPool = sPool;
    return 0;
}

int cmbPoolFree(cmbPool *aPool)
{
    if (aPool->mOp->mFinalize(aPool) != 0) {
        return -1;
    }
    // A shared slot must not keep pointing at freed memory: after the layer's last stop a
    // link would otherwise take blocks from a dead pool instead of failing cleanly.
    for (cmbPool *&sShared : gCmbPoolSharedPoolClient) {
        std::atomic_ref<cmbPool *> sSlot(sShared);
        cmbPool                   *sExpected = aPool;
        (void)sSlot.compare_exchange_strong(sExpected, nullptr, std::memory_order_acq_rel);
    }
    vqpMemFree(aPool);
    return 0;
}

int cmbPoolSetSharedPool(cmbPool *aPool, uint8_t aImpl)
{
    VQE_ASSERT(aImpl > CMB_POOL_IMPL_NONE);
    VQE_ASSERT(aImpl < CMB_POOL_IMPL_MAX);
    // Links are made on any thread: they read the slot with acquire, so a pool published
    // here is seen whole.
    std::atomic_ref<cmbPool *>(gCmbPoolSharedPoolClient[aImpl]).store(aPool, std::memory_order_release);
    return 0;
}

int cmbPoolGetSharedPool(cmbPool **aPool, uint8_t aImpl)
{
    VQE_ASSERT(aImpl < CMB_POOL_IMPL_MAX);
    *aPool = std::atomic_ref<cmbPool *>(gCmbPoolSharedPoolClient[aImpl]).load(std::memory_order_acquire);
    if (*aPool == nullptr) {
        VQI_RAISE(CME_ERR_SHARED_POOL_NOT_EXIST);
    }
    return 0;
}
