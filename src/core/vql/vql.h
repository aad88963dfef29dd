// Containers, block compression and the configuration-file reader.
//
// The hash table, the arena and the element pool are the allocators and indexes of
// the driver and the communication layer; the compression functions serve compressed
// packets. All of them report 0 or an errno-style code (VQP_RC_END_OF_FILE ends a
// hash traversal) and never abort on bad input; broken invariants go to vqeAssert.
#pragma once

#include "core/vqp/vqp.h"

#include <cstddef>
#include <cstdint>

/* ==== Hash table and hash functions ==== */

/* ==== end of Hash table and hash functions ==== */

/* ==== Memory arena and element pool ==== */

/* ==== end of Memory arena and element pool ==== */

/* ==== Block compression ==== */

// LZO1X streams over whole buffers in memory: no state between calls, no lock, no
// allocation. The communication layer hands in a block's data without its header.
// vqlCompress writes at most aDestCapacity bytes and returns EINVAL when the complete
// stream would not fit. aWorkMem is the dictionary, VQL_COMPRESS_WORK_SIZE bytes that
// the caller zeroes before every call (stale entries are never dereferenced, but they
// can change the output). vqlDecompress returns EINVAL for any malformed stream (a
// read past aSourceLength, a write past aDestCapacity, a match before the output start,
// bytes behind the end marker) and never touches memory outside the two buffers; on
// EINVAL the destination holds no usable output.
#define VQL_COMPRESS_WORK_SIZE 32768

vqp_rc_t vqlCompress(const void *aSource, uint32_t aSourceLength, void *aDest,
                     uint32_t aDestCapacity, uint32_t *aCompressedLength, void *aWorkMem);
vqp_rc_t vqlDecompress(const void *aSource, uint32_t aSourceLength, void *aDest,
                       uint32_t aDestCapacity, uint32_t *aDestLength);

/* ==== end of Block compression ==== */

/* ==== Configuration-file reader ==== */

/* ==== end of Configuration-file reader ==== */

