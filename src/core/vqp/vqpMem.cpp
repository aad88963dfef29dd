// Memory wrappers over the platform allocator.

#include "core/vqp/vqp.h"

#include <cstdlib>
#include <cstring>

// Hands out heap blocks through a pointer argument and the outcome as a return code; zero sizes
// are refused before the allocator runs, and the caller's pointer is then left as it was.
vqp_rc_t vqpMemAlloc(void **aPtr, size_t aSize)
{
    if (aSize == 0) {
        return VQP_RC_EINVAL;
    }
    *aPtr = std::malloc(aSize);
    return *aPtr == nullptr ? ENOMEM : VQP_RC_SUCCESS;
}

vqp_rc_t vqpMemAllocAlign(void **aPtr, size_t aSize, size_t aAlign)
{
    if (aSize == 0 || aAlign == 0) {
        return VQP_RC_EINVAL;
    }
    void *sBlock = nullptr;
    // posix_memalign rejects alignments below the size of a pointer, so smaller ones are raised to
    // it.
    int sRc = posix_memalign(&sBlock, aAlign < sizeof(void *) ? sizeof(void *) : aAlign, aSize);
    *aPtr = sRc == 0 ? sBlock : nullptr;
    return sRc;
}

vqp_rc_t vqpMemCalloc(void **aPtr, size_t aCount, size_t aSize)
{
    if (aCount == 0 || aSize == 0) {
        return VQP_RC_EINVAL;
    }
    *aPtr = std::calloc(aCount, aSize);
    return *aPtr == nullptr ? ENOMEM : VQP_RC_SUCCESS;
}

vqp_rc_t vqpMemRealloc(void **aPtr, size_t aSize)
{
    if (aSize == 0) {
        return VQP_RC_EINVAL;
    }
    // Held apart from *aPtr until it is known to be valid; otherwise a failure would overwrite the
    // caller's pointer to a block that still exists.
    void *sBlock = std::realloc(*aPtr, aSize);
    if (sBlock == nullptr) {
        return ENOMEM;  // the caller's block stays valid and its own
    }
    *aPtr = sBlock;
    return VQP_RC_SUCCESS;
}

void vqpMemFree(void *aPtr)
{
    std::free(aPtr);
}

void vqpMemFreeAlign(void *aPtr)
{
    std::free(aPtr);
}

// Not inlined, so that its area lies below the caller's frame.
__attribute__((noinline)) void vqpMemWipeStack(void)
{
    char sArea[VQP_MEM_WIPE_STACK_SIZE];
    // Unlike a plain memset, this is not optimized away although sArea is never read.
    explicit_bzero(sArea, sizeof(sArea));
}
