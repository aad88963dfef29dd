// Start and stop of the communication layer, counted under one process-wide mutex.
#include "cm/cmb/cmb.h"
#include "cm/cme/cme.h"
#include "cm/cmi/cmi.h"
#include "cm/cmm/cmm.h"
#include "core/vqe/vqe.h"

// The library loaders of the SSL and InfiniBand link modules (the InfiniBand one in
// cmiLoaders.cpp until its module is part of the build).
int cmnOpensslInitialize(cmnOpenssl **aOpenssl);
int cmnOpensslDestroy(cmnOpenssl **aOpenssl);
int cmnIBInitialize();
int cmnIBFinalize();

cmnOpenssl *gOpenssl = nullptr;

namespace {

vqpThrOnceControl gCMInitOnceClient = VQP_THR_ONCE_INITIALIZER;
vqpThrMutex       gCMInitMutexClient;
int32_t           gCMInitCountClient = 0;  // guarded by gCMInitMutexClient

#define CMI_BLOCK_SIZE CMB_BLOCK_DEFAULT_SIZE

void cmiInitializeOnce()
{
    VQE_ASSERT(vqpThrMutexCreate(&gCMInitMutexClient, VQP_THR_MUTEX_DEFAULT) == 0);
    gCMInitCountClient = 0;
}

// Holds the start lock for the life of a call; a lock failure is a broken invariant.
class cmiInitLock {
public:
    cmiInitLock()
    {
        vqpThrOnce(&gCMInitOnceClient, cmiInitializeOnce);
        VQE_ASSERT(vqpThrMutexLock(&gCMInitMutexClient) == 0);
    }
    ~cmiInitLock() { VQE_ASSERT(vqpThrMutexUnlock(&gCMInitMutexClient) == 0); }
    cmiInitLock(const cmiInitLock &)            = delete;
    cmiInitLock &operator=(const cmiInitLock &) = delete;
};

// Frees the shared pools created so far, IPC first, and clears their slots so that
// nothing can reach a freed pool. 0, or -1 when a pool would not go.
int cmiFreeSharedPools()
{
    for (uint8_t sImpl : {(uint8_t)CMB_POOL_IMPL_IPC, (uint8_t)CMB_POOL_IMPL_LOCAL}) {
        cmbPool *sPool = gCmbPoolSharedPoolClient[sImpl];
        if (sPool == nullptr) {
            continue;
        }
        if (cmbPoolFree(sPool) != 0) {
            return -1;
        }
        cmbPoolSetSharedPool(nullptr, sImpl);
    }
    return 0;
}

int cmiCreateSharedPool(uint8_t aImpl)
{
    cmbPool *sPool = nullptr;
    if (cmbPoolAlloc(&sPool, aImpl, CMI_BLOCK_SIZE) != 0) {
        return -1;
    }
    if (cmbPoolSetSharedPool(sPool, aImpl) != 0) {
        cmbPoolFree(sPool);
        return -1;
    }
    return 0;
}

int cmiStartFirst(int32_t aMaxPendingList)
{
    // Its result is not examined: a failed registration only leaves the texts missing.
    (void)cmeRegistErrorMessages();

    if (cmiCreateSharedPool(CMB_POOL_IMPL_LOCAL) != 0 || cmiCreateSharedPool(CMB_POOL_IMPL_IPC) != 0 ||
        cmbShmInitializeStatic() != 0 || cmbShmIPCDAInitializeStatic() != 0 || cmmSessionInitializeStatic() != 0 ||
        cmtVariableInitializeStatic() != 0 || cmpModuleInitializeStatic() != 0) {
        (void)cmiFreeSharedPools();
        return -1;
    }
    gMaxPendingList = (uint32_t)aMaxPendingList;

    // A library that cannot be loaded keeps its error for the links of its kind.
    (void)cmnOpensslInitialize(&gOpenssl);
    (void)cmnIBInitialize();
    return 0;
}

int cmiStopLast()
{
    if (cmpModuleFinalizeStatic() != 0 || cmtVariableFinalizeStatic() != 0 || cmmSessionFinalizeStatic() != 0 ||
        cmbShmFinalizeStatic() != 0 || cmbShmIPCDAFinalizeStatic() != 0 || cmiFreeSharedPools() != 0) {
        return -1;
    }
    (void)cmnOpensslDestroy(&gOpenssl);
    (void)cmnIBFinalize();
    return 0;
}

} // namespace

int cmiInitialize(int32_t aMaxPendingList)
{
    cmiInitLock sLock;
    if (gCMInitCountClient < 0) {
        return -1;
    }
    if (gCMInitCountClient > 0) {
        gCMInitCountClient++;
        return 0;
    }
    if (cmiStartFirst(aMaxPendingList) != 0) {
        gCMInitCountClient = -1;
        return -1;
    }
    gCMInitCountClient = 1;
    return 0;
}

int cmiFinalize()
{
    cmiInitLock sLock;
    if (gCMInitCountClient < 0) {
        return -1;
    }
    if (gCMInitCountClient == 0) {
        // A stop without a start: nothing to release, and no reason to fail the layer.
        return 0;
    }
    if (--gCMInitCountClient > 0) {
        return 0;
    }
    if (cmiStopLast() != 0) {
        gCMInitCountClient = -1;
        return -1;
    }
    return 0;
}

void cmiDestroy()
{
}

int32_t cmiGetInitCount()
{
    cmiInitLock sLock;
    return gCMInitCountClient;
}
