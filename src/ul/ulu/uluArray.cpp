// Arrays of fixed-size elements kept in blocks of a memory object.

#include "ul/ulu/ulu.h"

#include <cstring>

namespace {

// Keeps elements in equal-sized blocks that are created on demand, so an element's address stays
// the same while the array grows. The array record and its blocks all come from one memory object
// and are linked in creation order, not index order. A lookup therefore walks the whole block list
// and, when asked to, appends a zeroed block for the missing range. Nothing is freed here: a
// rewind of the memory object takes the blocks away, and the array's list must then be reset
// before its next use.
uluArrayBlock *findBlock(uluArray *aArray, uint32_t aIndex)
{
    for (vqlListNode *sNode = aArray->mBlockList.mNext; sNode != &aArray->mBlockList; sNode = sNode->mNext) {
        uluArrayBlock *sBlock = (uluArrayBlock *)sNode->mData;
        if (aIndex >= sBlock->mStartIndex && aIndex - sBlock->mStartIndex < sBlock->mCount) {
            return sBlock;
        }
    }
    return nullptr;
}

void resetBlockList(uluArray *aArray)
{
    aArray->mBlockList.mPrev = &aArray->mBlockList;
    aArray->mBlockList.mNext = &aArray->mBlockList;
    aArray->mBlockList.mData = nullptr;
    aArray->mBlockCount = 0;
}

}  // namespace

int32_t uluArrayCreate(uluMemory *aMemory, uluArray **aArray, uint32_t aElementSize,
                       uint32_t aElementsPerBlock, void *aOwner)
{
    *aArray = nullptr;
    // The product is formed in 64 bits and capped at half the 32-bit range, so
    // uluArrayCreateNewBlock can redo it in 32 bits without overflow.
    uint64_t sBlockBytes = (uint64_t)aElementSize * aElementsPerBlock + offsetof(uluArrayBlock, mElement);
    if (aElementSize == 0 || aElementsPerBlock == 0 || sBlockBytes > UINT32_MAX / 2) {
        return -1;
    }
    void *sRecord = nullptr;
    if (aMemory->mOp->mMalloc(aMemory, &sRecord, sizeof(uluArray)) != 0) {
        return -1;
    }
    uluArray *sArray = (uluArray *)sRecord;
    sArray->mMemory = aMemory;
    sArray->mElementSize = aElementSize;
    sArray->mElementsPerBlock = aElementsPerBlock;
    sArray->mTag = ULU_ARRAY_TAG;
    sArray->mReserved = 0;
    sArray->mOwner = aOwner;
    resetBlockList(sArray);
    *aArray = sArray;
    return 0;
}

int32_t uluArrayCreateNewBlock(uluArray *aArray, uluArrayBlock **aBlock, uint32_t aIndex)
{
    *aBlock = nullptr;
    uint32_t sDataBytes = aArray->mElementsPerBlock * aArray->mElementSize;
    void *sRecord = nullptr;
    if (aArray->mMemory->mOp->mMalloc(aArray->mMemory, &sRecord,
                                      (uint32_t)offsetof(uluArrayBlock, mElement) + sDataBytes) != 0) {
        return -1;
    }
    uluArrayBlock *sBlock = (uluArrayBlock *)sRecord;
    sBlock->mList.mData = sBlock;
    sBlock->mReserved = 0;
    // Rounding down keeps block ranges from overlapping: with 32 elements per block, index 70
    // gives 70 - 6 = 64, a block for 64..95.
    sBlock->mStartIndex = aIndex - aIndex % aArray->mElementsPerBlock;
    sBlock->mCount = aArray->mElementsPerBlock;
    // Memory objects hand out uncleared bytes, so new elements are zeroed here.
    std::memset(sBlock->mElement, 0, sDataBytes);
    sBlock->mList.mPrev = aArray->mBlockList.mPrev;
    sBlock->mList.mNext = &aArray->mBlockList;
    aArray->mBlockList.mPrev->mNext = &sBlock->mList;
    aArray->mBlockList.mPrev = &sBlock->mList;
    aArray->mBlockCount++;
    *aBlock = sBlock;
    return 0;
}

int32_t uluArrayGetElement(uluArray *aArray, uint32_t aIndex, void **aElement, uint32_t aCreate)
{
    *aElement = nullptr;
    uluArrayBlock *sBlock = findBlock(aArray, aIndex);
    if (sBlock == nullptr) {
        if (aCreate != ULU_ARRAY_CREATE) {
            return 0;
        }
        if (uluArrayCreateNewBlock(aArray, &sBlock, aIndex) != 0) {
            return -1;
        }
    }
    *aElement = sBlock->mElement + (size_t)(aIndex - sBlock->mStartIndex) * aArray->mElementSize;
    return 0;
}

int32_t uluArrayReserve(uluArray *aArray, uint32_t aCount)
{
    // The 64-bit index cannot wrap near the top of the 32-bit range. With 32 per block, a count of
    // 100 visits 0, 32, 64 and 96; blocks made before a failure stay in the array.
    for (uint64_t sIndex = 0; sIndex < aCount; sIndex += aArray->mElementsPerBlock) {
        if (findBlock(aArray, (uint32_t)sIndex) == nullptr) {
            uluArrayBlock *sBlock = nullptr;
            if (uluArrayCreateNewBlock(aArray, &sBlock, (uint32_t)sIndex) != 0) {
                return -1;
            }
        }
    }
    return 0;
}

void uluArrayInitializeContent(uluArray *aArray)
{
    for (vqlListNode *sNode = aArray->mBlockList.mNext; sNode != &aArray->mBlockList; sNode = sNode->mNext) {
        uluArrayBlock *sBlock = (uluArrayBlock *)sNode->mData;
        std::memset(sBlock->mElement, 0, (size_t)sBlock->mCount * aArray->mElementSize);
    }
}

// Forgets the blocks without touching their memory, so it also works after a rewind has already
// reclaimed them; the array record itself must have survived that rewind.
void uluArrayInitializeToInitial(uluArray *aArray) { resetBlockList(aArray); }
