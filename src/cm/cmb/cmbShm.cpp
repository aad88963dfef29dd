// Layout of the server's shared-memory areas and the process's attachments of them. An
// attachment is counted by the links that use it and kept until the last of them ends;
// the attachments have a lock of their own, since links end outside any handshake. The
// address functions are plain arithmetic.
#include <mutex>

#include "cm/cmb/cmb.h"
#include "cm/cme/cme.h"

vqpThrMutex gIpcMutex;
vqp_bool_t  gIpcMutexInit = VQP_FALSE;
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

// The process's attachments, of both link kinds.
std::mutex  gAreasLock;
cmbShmArea *gAreas = nullptr;  // under gAreasLock

cmbShmArea *cmbShmFindArea(int32_t aShmId)
{
    for (cmbShmArea *sArea = gAreas; sArea != nullptr; sArea = sArea->mNext) {
        if (sArea->mShm.mShmId == aShmId) {
            return sArea;
        }
    }
    return nullptr;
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

int cmbShmAttach(int32_t aKey, cmbShmArea **aArea)
{
    // Which segment the key names now is known only by attaching it; a second mapping of
    // a segment the process has attached already goes again at once.
    vqpShm sShm = {.mShmId = -1, .mAddress = nullptr, .mSegSize = 0};
    if (vqpShmAttach(&sShm, aKey) != 0) {
        return -1;
    }
    std::lock_guard<std::mutex> sGuard(gAreasLock);
    cmbShmArea *sArea = cmbShmFindArea(sShm.mShmId);
    if (sArea != nullptr) {
        (void)vqpShmDetach(&sShm);
    } else {
        void *sMemory = nullptr;
        if (vqpMemAlloc(&sMemory, sizeof(cmbShmArea)) != 0) {
            (void)vqpShmDetach(&sShm);
            return -1;
        }
        sArea  = static_cast<cmbShmArea *>(sMemory);
        *sArea = {.mKey = aKey, .mShm = sShm, .mLinkCount = 0, .mNext = gAreas};
        gAreas = sArea;
    }
    sArea->mLinkCount++;
    *aArea = sArea;
    return 0;
}

int cmbShmDetach(cmbShmArea **aArea)
{
    cmbShmArea *sArea = *aArea;
    if (sArea == nullptr) {
        return 0;
    }
    *aArea = nullptr;
    std::lock_guard<std::mutex> sGuard(gAreasLock);
    if (--sArea->mLinkCount > 0) {
        return 0;
    }
    for (cmbShmArea **sAt = &gAreas; *sAt != nullptr; sAt = &(*sAt)->mNext) {
        if (*sAt == sArea) {
            *sAt = sArea->mNext;
            break;
        }
    }
    (void)vqpShmDetach(&sArea->mShm);
    vqpMemFree(sArea);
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

int cmbShmIPCDAAttach(int32_t aKey, int32_t aDataKey, cmbShmArea **aArea, cmbShmArea **aDataArea)
{
    *aArea     = nullptr;
    *aDataArea = nullptr;
    if (cmbShmAttach(aKey, aArea) == 0 && cmbShmAttach(aDataKey, aDataArea) == 0) {
        return 0;
    }
    // Half an attachment is no use to a handshake: the channel area goes too.
    (void)cmbShmIPCDADetach(aArea, aDataArea);
    VQI_RAISE(CME_ERR_SHM_ATTACH);
}

int cmbShmIPCDADetach(cmbShmArea **aArea, cmbShmArea **aDataArea)
{
    (void)cmbShmDetach(aArea);
    return cmbShmDetach(aDataArea);
}
