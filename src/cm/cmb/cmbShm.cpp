// Layout of the server's shared-memory areas and the process-wide attach state of the
// IPC and IPCDA links. The attach functions run only inside the link handshakes, under
// gIpcMutex or gIPCDAMutex; the address functions are plain arithmetic.
#include "cm/cmb/cmb.h"
#include "cm/cme/cme.h"

int32_t     gIpcShmKey    = 0;
vqpShm      gIpcShm       = {.mShmId = -1, .mAddress = nullptr, .mSegSize = 0};
void       *gIpcShmBuffer = nullptr;
cmbShmInfo  gIpcShmInfo   = {.mChannelCount = 0, .mSemUndoValue = 0};
vqpThrMutex gIpcMutex;
vqp_bool_t  gIpcMutexInit = VQP_FALSE;

cmbShmIPCDAInfo gIPCDAShmInfo = {
    .mChannelCount            = 0,
    .mSemUndoValue            = 0,
    .mShmKey                  = 0,
    .mShm                     = {.mShmId = -1, .mAddress = nullptr, .mSegSize = 0},
    .mShmBuffer               = nullptr,
    .mShmKeyForSimpleQuery    = 0,
    .mShmForSimpleQuery       = {.mShmId = -1, .mAddress = nullptr, .mSegSize = 0},
    .mShmBufferForSimpleQuery = nullptr,
};
vqpThrMutex gIPCDAMutex;
vqp_bool_t  gIPCDAMutexInit = VQP_FALSE;

namespace {

// Both area kinds share one layout: channel records, then two buffers per channel.
uint64_t cmbShmAreaSize(uint32_t aChannelCount)
{
    return (uint64_t)aChannelCount * (CMB_SHM_CHANNEL_INFO_SIZE + 2u * CMB_SHM_BUFFER_SIZE);
}

uint8_t *cmbShmAreaBuffer(void *aBase, uint32_t aChannelCount, uint64_t aBufferIndex)
{
    return static_cast<uint8_t *>(aBase) + (uint64_t)aChannelCount * CMB_SHM_CHANNEL_INFO_SIZE +
           aBufferIndex * CMB_SHM_BUFFER_SIZE;
}

cmbShmChannelInfo *cmbShmAreaChannelInfo(void *aBase, uint32_t aChannelID)
{
    return reinterpret_cast<cmbShmChannelInfo *>(static_cast<uint8_t *>(aBase) +
                                                 (uint64_t)aChannelID * CMB_SHM_CHANNEL_INFO_SIZE);
}

int cmbShmCreateMutex(vqpThrMutex *aMutex, vqp_bool_t *aInit)
{
    if (*aInit != VQP_TRUE) {
        if (vqpThrMutexCreate(aMutex, VQP_THR_MUTEX_DEFAULT) != 0) {
            return -1;
        }
        *aInit = VQP_TRUE;
    }
    return 0;
}

int cmbShmDestroyMutex(vqpThrMutex *aMutex, vqp_bool_t *aInit)
{
    if (*aInit == VQP_TRUE) {
        if (vqpThrMutexDestroy(aMutex) != 0) {
            return -1;
        }
        *aInit = VQP_FALSE;
    }
    return 0;
}

} // namespace

static_assert(sizeof(cmbShmChannelInfo) == CMB_SHM_CHANNEL_INFO_SIZE, "a channel record is 16 bytes");

uint64_t cmbShmGetFullSize(uint32_t aChannelCount) { return cmbShmAreaSize(aChannelCount); }

cmbShmChannelInfo *cmbShmGetChannelInfo(void *aBase, uint32_t aChannelID)
{
    return cmbShmAreaChannelInfo(aBase, aChannelID);
}

uint8_t *cmbShmGetDefaultServerBuffer(void *aBase, uint32_t aChannelCount, uint32_t aChannelID)
{
    return cmbShmAreaBuffer(aBase, aChannelCount, 2ull * aChannelID);
}

uint8_t *cmbShmGetDefaultClientBuffer(void *aBase, uint32_t aChannelCount, uint32_t aChannelID)
{
    return cmbShmAreaBuffer(aBase, aChannelCount, 2ull * aChannelID + 1);
}

int cmbShmInitializeStatic() { return cmbShmCreateMutex(&gIpcMutex, &gIpcMutexInit); }
int cmbShmFinalizeStatic() { return cmbShmDestroyMutex(&gIpcMutex, &gIpcMutexInit); }

int cmbShmAttach()
{
    if (gIpcShmBuffer != nullptr) {
        return 0;
    }
    if (vqpShmAttach(&gIpcShm, gIpcShmKey) != 0) {
        return -1;
    }
    gIpcShmBuffer = gIpcShm.mAddress;
    return 0;
}

int cmbShmDetach()
{
    if (gIpcShmBuffer != nullptr) {
        (void)vqpShmDetach(&gIpcShm);
        gIpcShmBuffer = nullptr;
    }
    return 0;
}

uint64_t cmbShmIPCDAGetSize(uint32_t aChannelCount) { return cmbShmAreaSize(aChannelCount); }

uint64_t cmbShmIPCDAGetDataBlockSize(uint32_t aChannelCount)
{
    return (uint64_t)aChannelCount * cmbBlockGetIPCDASimpleQueryDataBlockSize();
}

cmbShmChannelInfo *cmbShmIPCDAGetChannelInfo(void *aBase, uint32_t aChannelID)
{
    return cmbShmAreaChannelInfo(aBase, aChannelID);
}

uint8_t *cmbShmIPCDAGetDefaultServerBuffer(void *aBase, uint32_t aChannelCount, uint32_t aChannelID)
{
    return cmbShmAreaBuffer(aBase, aChannelCount, 2ull * aChannelID);
}

uint8_t *cmbShmIPCDAGetDefaultClientBuffer(void *aBase, uint32_t aChannelCount, uint32_t aChannelID)
{
    return cmbShmAreaBuffer(aBase, aChannelCount, 2ull * aChannelID + 1);
}

int cmbShmIPCDAInitializeStatic() { return cmbShmCreateMutex(&gIPCDAMutex, &gIPCDAMutexInit); }
int cmbShmIPCDAFinalizeStatic() { return cmbShmDestroyMutex(&gIPCDAMutex, &gIPCDAMutexInit); }

int cmbShmIPCDAAttach()
{
    if (gIPCDAShmInfo.mShmBuffer == nullptr) {
        if (vqpShmAttach(&gIPCDAShmInfo.mShm, gIPCDAShmInfo.mShmKey) != 0) {
            goto failed;
        }
        gIPCDAShmInfo.mShmBuffer = gIPCDAShmInfo.mShm.mAddress;
    }
    if (gIPCDAShmInfo.mShmBufferForSimpleQuery != nullptr) {
        return 0;
    }
    if (vqpShmAttach(&gIPCDAShmInfo.mShmForSimpleQuery, gIPCDAShmInfo.mShmKeyForSimpleQuery) == 0) {
        gIPCDAShmInfo.mShmBufferForSimpleQuery = gIPCDAShmInfo.mShmForSimpleQuery.mAddress;
        return 0;
    }

failed:
    VQI_SET_ERROR(CME_ERR_SHM_ATTACH);
    // Half an attachment is no use to a handshake: the channel area goes too.
    if (gIPCDAShmInfo.mShmBuffer != nullptr) {
        (void)vqpShmDetach(&gIPCDAShmInfo.mShm);
        gIPCDAShmInfo.mShmBuffer = nullptr;
    }
    return -1;
}

int cmbShmIPCDADetach()
{
    if (gIPCDAShmInfo.mShmBuffer != nullptr) {
        (void)vqpShmDetach(&gIPCDAShmInfo.mShm);
        gIPCDAShmInfo.mShmBuffer = nullptr;
    }
    if (gIPCDAShmInfo.mShmBufferForSimpleQuery != nullptr) {
        (void)vqpShmDetach(&gIPCDAShmInfo.mShmForSimpleQuery);
        gIPCDAShmInfo.mShmBufferForSimpleQuery = nullptr;
    }
    return 0;
}
