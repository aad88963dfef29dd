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

/* ==== end of Block pools and shared-memory areas ==== */
