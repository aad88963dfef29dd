// Buffers of the IPC and IPCDA areas counted from the end of the channel records.
#include "cm/cmn/cmn.h"

uint8_t *cmnShmGetBuffer(void *aBase, uint32_t aChannelCount, uint32_t aBufferIndex)
{
    return static_cast<uint8_t *>(aBase) + (uint64_t)aChannelCount * CMB_SHM_CHANNEL_INFO_SIZE +
           (uint64_t)aBufferIndex * CMB_SHM_BUFFER_SIZE;
}

uint8_t *cmnShmIPCDAGetBuffer(void *aBase, uint32_t aChannelCount, uint32_t aBufferIndex)
{
    return cmnShmGetBuffer(aBase, aChannelCount, aBufferIndex);
}
