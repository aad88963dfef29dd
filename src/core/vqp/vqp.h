// Portability layer over the operating system.
#pragma once

/* ==== Memory, terminated strings and character classes ==== */

#include <cerrno>
#include <cstddef>
#include <cstdint>

// Every vqp function that can fail returns 0 or an errno number of the platform,
// or one of the layer's own codes below.
typedef int32_t vqp_rc_t;

#define VQP_RC_SUCCESS      0
#define VQP_RC_EINVAL       EINVAL
#define VQP_RC_END_OF_FILE  40033  // end of file, peer closed, short write of formatted output
#define VQP_RC_DL_FAILURE   40034  // the dynamic loader failed
#define VQP_RC_TRUNCATED    40035  // text did not fit and was cut; a list did not fit its array
#define VQP_RC_IS_SUCCESS(aRc) ((aRc) == VQP_RC_SUCCESS)

// One-byte boolean; switches are tested for exactly VQP_TRUE.
typedef uint8_t vqp_bool_t;
#define VQP_TRUE  ((vqp_bool_t)1)
#define VQP_FALSE ((vqp_bool_t)0)

// Longest path handed to the system, terminator not counted.
#define VQP_PATH_MAX 4096

// Memory: the block comes back through an out-parameter; never ends the process.
vqp_rc_t vqpMemAlloc(void **aPtr, size_t aSize);
vqp_rc_t vqpMemAllocAlign(void **aPtr, size_t aSize, size_t aAlign);
vqp_rc_t vqpMemCalloc(void **aPtr, size_t aCount, size_t aSize);
vqp_rc_t vqpMemRealloc(void **aPtr, size_t aSize);
void     vqpMemFree(void *aPtr);
void     vqpMemFreeAlign(void *aPtr);

/* ==== end of Memory, terminated strings and character classes ==== */

/* ==== The printf engine ==== */

/* ==== end of The printf engine ==== */

/* ==== Decimal text to and from double ==== */

/* ==== end of Decimal text to and from double ==== */

/* ==== Library strings ==== */

/* ==== end of Library strings ==== */

/* ==== Threads, locks, signals and layer start ==== */

/* ==== end of Threads, locks, signals and layer start ==== */

/* ==== Environment, files and streams ==== */

/* ==== end of Environment, files and streams ==== */

/* ==== Sockets and name resolution ==== */

/* ==== end of Sockets and name resolution ==== */

/* ==== Dynamic loading and shared memory ==== */

/* ==== end of Dynamic loading and shared memory ==== */

/* ==== Processes, call stacks, symbols and mathematics ==== */

/* ==== end of Processes, call stacks, symbols and mathematics ==== */

