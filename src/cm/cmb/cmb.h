// Blocks of the communication layer and the wire values read and written at their cursor.
//
// A block carries one packet: bytes 0-15 of its data hold the packet header, operations
// follow. Every multi-byte integer on the wire is big-endian. Blocks are owned by block
// pools and belong to one protocol context (so one thread) at a time.
//
// The readers and writers are resumable, for values that run over several blocks. Each
// takes (block, value, done) and returns 0 or -1:
//   - 0 with done = 1: the value was transferred and the cursor moved behind it;
//   - 0 with done = 0: the value does not fit (writers) or begins in the next block
//     (readers, the cursor standing exactly at the data end); nothing of it was taken,
//     so the caller moves to the next block and calls again for the same value;
//   - -1: failure with a section-7 error in the thread's record; a value cut inside the
//     data is "Protocol marshal error". The caller abandons the operation.
// Writers are limited by mBlockSize and keep mDataSize == mCursor; readers are limited
// by mDataSize and never change it. Every length and type id read from the block is
// checked against what is left of the data before anything is read or copied.
//
// Variables are read by reference: the pieces point into the block, which must stay
// alive until the value has been consumed. Writers of variables take a resume counter
// that the caller sets to 0 before the first call for a value.
#pragma once

#include <cstdint>

#include "cm/cmt/cmt.h"

/* ==== Blocks and big-endian wire values ==== */

struct cmbBlock {
    uint16_t    mBlockSize; // capacity of the data area
    uint16_t    mDataSize;  // valid bytes, the 16 header bytes included
    uint16_t    mCursor;    // position of the next read or write
    uint8_t     mSecret;    // holds a secret (a login's password): wiped when given back
    vqlListNode mListNode;  // in at most one list: a context's send queue or read list
    uint8_t    *mData;      // bytes 0-15: packet header; operations from 16
};

#define CMB_BLOCK_DEFAULT_SIZE   32768
#define CMB_BLOCK_HEADER_SIZE    16
#define CMB_BLOCK_IPCDA_SIZE     32712

// The IPCDA simple-query data area per channel, in KB; replaced from the IPCDA handshake,
// whose reader keeps it at most UINT32_MAX / 1024.
extern uint32_t gIPCDASimpleQueryDataBlockSize;

int cmbBlockMove(cmbBlock *aDest, cmbBlock *aSrc, uint32_t aOffset);
uint32_t cmbBlockGetIPCDASimpleQueryDataBlockSize();

int cmbBlockReadSChar(cmbBlock *aBlock, int8_t *aValue, uint8_t *aDone);
int cmbBlockReadUChar(cmbBlock *aBlock, uint8_t *aValue, uint8_t *aDone);
int cmbBlockReadSShort(cmbBlock *aBlock, int16_t *aValue, uint8_t *aDone);
int cmbBlockReadUShort(cmbBlock *aBlock, uint16_t *aValue, uint8_t *aDone);
int cmbBlockReadSInt(cmbBlock *aBlock, int32_t *aValue, uint8_t *aDone);
int cmbBlockReadUInt(cmbBlock *aBlock, uint32_t *aValue, uint8_t *aDone);
int cmbBlockReadSLong(cmbBlock *aBlock, int64_t *aValue, uint8_t *aDone);
int cmbBlockReadULong(cmbBlock *aBlock, uint64_t *aValue, uint8_t *aDone);
int cmbBlockReadSFloat(cmbBlock *aBlock, float *aValue, uint8_t *aDone);
int cmbBlockReadSDouble(cmbBlock *aBlock, double *aValue, uint8_t *aDone);
int cmbBlockReadLobLocator(cmbBlock *aBlock, cmtLobLocator *aValue, uint8_t *aDone);
int cmbBlockReadDateTime(cmbBlock *aBlock, cmtDateTime *aValue, uint8_t *aDone);
int cmbBlockReadInterval(cmbBlock *aBlock, cmtInterval *aValue, uint8_t *aDone);
int cmbBlockReadNumeric(cmbBlock *aBlock, cmtNumeric *aValue, uint8_t *aDone);
int cmbBlockReadVariable(cmbBlock *aBlock, cmtVariable *aValue, uint8_t *aDone);
int cmbBlockReadInVariable(cmbBlock *aBlock, cmtInVariable *aValue, uint8_t *aDone);
int cmbBlockReadBit(cmbBlock *aBlock, cmtBit *aValue, uint8_t *aDone);
int cmbBlockReadNibble(cmbBlock *aBlock, cmtBit *aValue, uint8_t *aDone);
int cmbBlockReadInBit(cmbBlock *aBlock, cmtInBit *aValue, uint8_t *aDone);
int cmbBlockReadInNibble(cmbBlock *aBlock, cmtInBit *aValue, uint8_t *aDone);
int cmbBlockReadAny(cmbBlock *aBlock, cmtAny *aValue, uint8_t *aDone);
int cmbBlockReadCollection(cmbBlock *aBlock, cmtCollection *aValue, uint8_t *aDone);

int cmbBlockWriteSChar(cmbBlock *aBlock, int8_t aValue, uint8_t *aDone);
int cmbBlockWriteUChar(cmbBlock *aBlock, uint8_t aValue, uint8_t *aDone);
int cmbBlockWriteSShort(cmbBlock *aBlock, int16_t aValue, uint8_t *aDone);
int cmbBlockWriteUShort(cmbBlock *aBlock, uint16_t aValue, uint8_t *aDone);
int cmbBlockWriteSInt(cmbBlock *aBlock, int32_t aValue, uint8_t *aDone);
int cmbBlockWriteUInt(cmbBlock *aBlock, uint32_t aValue, uint8_t *aDone);
int cmbBlockWriteSLong(cmbBlock *aBlock, int64_t aValue, uint8_t *aDone);
int cmbBlockWriteULong(cmbBlock *aBlock, uint64_t aValue, uint8_t *aDone);
int cmbBlockWriteSFloat(cmbBlock *aBlock, float aValue, uint8_t *aDone);
int cmbBlockWriteSDouble(cmbBlock *aBlock, double aValue, uint8_t *aDone);
int cmbBlockWriteLobLocator(cmbBlock *aBlock, const cmtLobLocator *aValue, uint8_t *aDone);
int cmbBlockWriteDateTime(cmbBlock *aBlock, const cmtDateTime *aValue, uint8_t *aDone);
int cmbBlockWriteInterval(cmbBlock *aBlock, const cmtInterval *aValue, uint8_t *aDone);
int cmbBlockWriteNumeric(cmbBlock *aBlock, const cmtNumeric *aValue, uint8_t *aDone);
int cmbBlockWriteVariable(cmbBlock *aBlock, const cmtVariable *aValue, uint32_t *aSizeLeft, uint8_t *aDone);
int cmbBlockWriteInVariable(cmbBlock *aBlock, const cmtInVariable *aValue, uint8_t *aDone);
int cmbBlockWriteBit(cmbBlock *aBlock, const cmtBit *aValue, uint32_t *aSizeLeft, uint8_t *aDone);
int cmbBlockWriteNibble(cmbBlock *aBlock, const cmtBit *aValue, uint32_t *aSizeLeft, uint8_t *aDone);
int cmbBlockWriteInBit(cmbBlock *aBlock, const cmtInBit *aValue, uint8_t *aDone);
int cmbBlockWriteInNibble(cmbBlock *aBlock, const cmtInBit *aValue, uint8_t *aDone);
int cmbBlockWriteAny(cmbBlock *aBlock, const cmtAny *aValue, uint32_t *aSizeLeft, uint8_t *aDone);
int cmbBlockWriteCollection(cmbBlock *aBlock, const cmtCollection *aValue, uint32_t *aSizeLeft, uint8_t *aDone);

/* ==== end of Blocks and big-endian wire values ==== */

/* ==== Block pools and shared-memory areas ==== */

// Block pools. A pool hands out blocks of one fixed capacity through the operation table
// of its implementation: LOCAL (process memory, for the socket links), IPC (built like
// LOCAL; the IPC link copies each packet to and from shared memory) and IPCDA (hands out
// no block: the IPCDA link works in the shared buffers themselves). Any thread may take
// and return blocks: the embedded element pool locks per sub-pool. The layer's start
// creates the shared LOCAL and IPC pools of 32768-byte blocks; links keep a pointer to
// the shared pool of their kind and never free it. A bad implementation number is a
// broken invariant (callers pass only the constants below).
//
// The shared-memory areas are created by the server and attached by the IPC and IPCDA
// handshakes (which gIpcMutex and gIPCDAMutex serialise). Each link keeps the areas it
// attached until it ends: links of one server share one attachment of each of its
// segments, counted, and the last of them detaches it, so a process serves links of
// several servers side by side and a link never loses its area to another link's
// handshake. The address functions are plain arithmetic on an attached base.

#define CMB_POOL_IMPL_NONE  0
#define CMB_POOL_IMPL_LOCAL 1
#define CMB_POOL_IMPL_IPC   2
#define CMB_POOL_IMPL_IPCDA 3
#define CMB_POOL_IMPL_MAX   4

#define CMB_POOL_BLOCKS_PER_CHUNK 4

struct cmbPool;

struct cmbPoolOp {
    const char *mName;
    int (*mInitialize)(cmbPool *aPool);
    int (*mFinalize)(cmbPool *aPool);
    int (*mAllocBlock)(cmbPool *aPool, cmbBlock **aBlock);
    int (*mFreeBlock)(cmbPool *aPool, cmbBlock *aBlock);
};

struct cmbPool {
    uint16_t         mBlockSize;  // data capacity of every block, fixed at creation
    const cmbPoolOp *mOp;
    vqlMemPool       mMemPool;    // LOCAL and IPC: elements of a block record plus its data
};

struct cmbPoolAllocInfo {
    int (*mMap)(cmbPool *aPool);
    uint32_t (*mSize)();
};

extern const cmbPoolOp        gCmbPoolOpLOCALClient;
extern const cmbPoolOp        gCmbPoolOpIPCClient;
extern const cmbPoolOp        gCmbPoolOpIPCDAClient;
extern const cmbPoolAllocInfo gCmbPoolAllocInfoClient[CMB_POOL_IMPL_MAX];
extern cmbPool               *gCmbPoolSharedPoolClient[CMB_POOL_IMPL_MAX];

int cmbPoolAlloc(cmbPool **aPool, uint8_t aImpl, uint16_t aBlockSize);
int cmbPoolFree(cmbPool *aPool);
int cmbPoolSetSharedPool(cmbPool *aPool, uint8_t aImpl);
// -1 with "Shared pool does not exist" and *aPool null when the slot is empty.
int cmbPoolGetSharedPool(cmbPool **aPool, uint8_t aImpl);

int      cmbPoolInitializeLOCAL(cmbPool *aPool);
int      cmbPoolFinalizeLOCAL(cmbPool *aPool);
int      cmbPoolAllocBlockLOCAL(cmbPool *aPool, cmbBlock **aBlock);
int      cmbPoolFreeBlockLOCAL(cmbPool *aPool, cmbBlock *aBlock);
int      cmbPoolMapLOCAL(cmbPool *aPool);
uint32_t cmbPoolSizeLOCAL();
int      cmbPoolInitializeIPC(cmbPool *aPool);
int      cmbPoolFinalizeIPC(cmbPool *aPool);
int      cmbPoolAllocBlockIPC(cmbPool *aPool, cmbBlock **aBlock);
int      cmbPoolFreeBlockIPC(cmbPool *aPool, cmbBlock *aBlock);
int      cmbPoolMapIPC(cmbPool *aPool);
uint32_t cmbPoolSizeIPC();
int      cmbPoolInitializeIPCDA(cmbPool *aPool);
int      cmbPoolFinalizeIPCDA(cmbPool *aPool);
int      cmbPoolAllocBlockIPCDA(cmbPool *aPool, cmbBlock **aBlock);
int      cmbPoolFreeBlockIPCDA(cmbPool *aPool, cmbBlock *aBlock);
int      cmbPoolMapIPCDA(cmbPool *aPool);
uint32_t cmbPoolSizeIPCDA();

// Layout of a server area with n channels: n channel records of 16 bytes (the first
// 32-bit field is the channel's ticket), then two 32768-byte buffers per channel.
#define CMB_SHM_CHANNEL_INFO_SIZE 16u
#define CMB_SHM_BUFFER_SIZE       32768u

struct cmbShmChannelInfo {
    uint32_t mTicket;        // changes when the server gives the channel to another client
    uint8_t  mServerOwned[12];
};

// One segment of a server attached in this process, and the links that use it.
struct cmbShmArea {
    int32_t     mKey;        // the key it was attached by
    vqpShm      mShm;        // segment id, address, size
    uint32_t    mLinkCount;  // links holding it; under the lock of the attachments
    cmbShmArea *mNext;       // the process's next attachment
};

extern vqpThrMutex     gIpcMutex;
extern vqp_bool_t      gIpcMutexInit;
extern vqpThrMutex     gIPCDAMutex;
extern vqp_bool_t      gIPCDAMutexInit;

uint64_t           cmbShmGetFullSize(uint32_t aChannelCount);
cmbShmChannelInfo *cmbShmGetChannelInfo(void *aBase, uint32_t aChannelID);
uint8_t           *cmbShmGetDefaultServerBuffer(void *aBase, uint32_t aChannelCount, uint32_t aChannelID);
uint8_t           *cmbShmGetDefaultClientBuffer(void *aBase, uint32_t aChannelCount, uint32_t aChannelID);
int cmbShmInitializeStatic();
int cmbShmFinalizeStatic();
// The area of aKey for one more link: the process's attachment of that very segment
// when it has one (a segment the server removed and made again under the same key is
// another segment), a new attachment otherwise; -1 without an error of its own.
int cmbShmAttach(int32_t aKey, cmbShmArea **aArea);
// One link fewer on *aArea (none when null), the last one detaching it; clears *aArea;
// always 0.
int cmbShmDetach(cmbShmArea **aArea);

uint64_t           cmbShmIPCDAGetSize(uint32_t aChannelCount);
uint64_t           cmbShmIPCDAGetDataBlockSize(uint32_t aChannelCount);
cmbShmChannelInfo *cmbShmIPCDAGetChannelInfo(void *aBase, uint32_t aChannelID);
uint8_t           *cmbShmIPCDAGetDefaultServerBuffer(void *aBase, uint32_t aChannelCount, uint32_t aChannelID);
uint8_t           *cmbShmIPCDAGetDefaultClientBuffer(void *aBase, uint32_t aChannelCount, uint32_t aChannelID);
int cmbShmIPCDAInitializeStatic();
int cmbShmIPCDAFinalizeStatic();
// The channel area of aKey and the data area of aDataKey for one more link, as
// cmbShmAttach; when either fails the link takes neither and "Unable to attach the
// shared memory" is raised.
int cmbShmIPCDAAttach(int32_t aKey, int32_t aDataKey, cmbShmArea **aArea, cmbShmArea **aDataArea);
// cmbShmDetach of both.
int cmbShmIPCDADetach(cmbShmArea **aArea, cmbShmArea **aDataArea);

/* ==== end of Block pools and shared-memory areas ==== */
