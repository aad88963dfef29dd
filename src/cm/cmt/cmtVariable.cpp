// Variable-length values held as pieces that point into other memory.
#include <cstring>

#include "cm/cme/cme.h"
#include "cm/cmt/cmt.h"
#include "core/vqe/vqe.h"
#include "core/vqi/vqi.h"
#include "core/vql/vql.h"

// Presents a value scattered over several memory blocks as one byte sequence, without copying it
// on the way in. Fill functions chain pieces that record an offset, a size and a pointer into the
// caller's memory; read functions walk that chain and copy bytes out or hand each piece to a
// callback. The first piece is embedded in the variable, and later ones come from the process-wide
// pool below, which must exist before a second piece is added. A variable must be initialized
// before it is filled, and finalized to return its pool elements and become reusable.
vqlMemPool *gCmtVariablePiecePoolClient = nullptr;

namespace {

constexpr int32_t CMT_PIECES_PER_CHUNK = 8;
constexpr int32_t CMT_PIECE_POOL_PARALLEL = -1; // one sub-pool per processor

static_assert(sizeof(cmtVariablePiece) == 40, "a piece is one 40-byte pool element");

// Valid only for nodes of pieces: the list head is initialized with a null mData, so walks must
// stop before reaching it.
cmtVariablePiece *cmtPieceOf(vqlListNode *aNode) { return (cmtVariablePiece *)aNode->mData; }

} // namespace

int cmtVariableInitializeStatic()
{
    void *sPool = nullptr;
    if (vqpMemAlloc(&sPool, sizeof(vqlMemPool)) != VQP_RC_SUCCESS) {
        return -1;
    }
    if (vqlMemPoolCreate((vqlMemPool *)sPool, sizeof(cmtVariablePiece), CMT_PIECES_PER_CHUNK,
                         CMT_PIECE_POOL_PARALLEL) != VQP_RC_SUCCESS) {
        vqpMemFree(sPool);
        return -1;
    }
    // Published only once the pool is fully created, so a failed start leaves the global
    // untouched.
    gCmtVariablePiecePoolClient = (vqlMemPool *)sPool;
    return 0;
}

int cmtVariableFinalizeStatic()
{
    // The null test and the reset below make a call without a pool, or a second call, harmless.
    if (gCmtVariablePiecePoolClient != nullptr) {
        vqlMemPoolDestroy(gCmtVariablePiecePoolClient);
        vqpMemFree(gCmtVariablePiecePoolClient);
        gCmtVariablePiecePoolClient = nullptr;
    }
    return 0;
}

// Must run on raw memory before any other call. The head and the embedded node are linked by
// address, so a variable holding pieces must not be copied or moved bytewise.
int cmtVariableInitialize(cmtVariable *aVariable)
{
    aVariable->mTotalSize  = 0;
    aVariable->mCurrSize   = 0;
    aVariable->mPieceCount = 0;
    cmtListInitNode(&aVariable->mPieceList, nullptr);
    cmtListInitNode(&aVariable->mFirstPiece.mPieceListNode, &aVariable->mFirstPiece);
    aVariable->mFirstPiece.mOffset = 0;
    aVariable->mFirstPiece.mSize   = 0;
    aVariable->mFirstPiece.mData   = nullptr;
    return 0;
}

// Releases the piece records only; the memory they point to stays with its owner. The variable
// ends up empty and ready to be filled again.
int cmtVariableFinalize(cmtVariable *aVariable)
{
    while (!cmtListIsEmpty(&aVariable->mPieceList)) {
        vqlListNode *sNode = aVariable->mPieceList.mNext;
        cmtListRemove(sNode);
        // The embedded piece is part of the variable itself and must not go to the pool.
        if (cmtPieceOf(sNode) != &aVariable->mFirstPiece) {
            vqlMemPoolFree(gCmtVariablePiecePoolClient, cmtPieceOf(sNode));
        }
    }
    return cmtVariableInitialize(aVariable);
}

uint32_t cmtVariableGetSize(const cmtVariable *aVariable) { return aVariable->mTotalSize; }

// Makes the whole buffer the single piece, needing no pool. The buffer is referenced, not copied,
// so it must outlive the variable's use of it. A zero length still counts as a piece.
int cmtVariableSetData(cmtVariable *aVariable, uint8_t *aBuffer, uint32_t aLength)
{
    if (aVariable->mPieceCount != 0) {
        VQI_SET_ERROR(CME_ERR_VARIABLE_NOT_EMPTY);
        return -1;
    }
    aVariable->mTotalSize = aLength;
    aVariable->mCurrSize  = aLength;

    cmtVariablePiece *sPiece = &aVariable->mFirstPiece;
    cmtListInitNode(&sPiece->mPieceListNode, sPiece);
    sPiece->mOffset = 0;
    sPiece->mSize   = aLength;
    sPiece->mData   = aBuffer;
    cmtListAddLast(&aVariable->mPieceList, &sPiece->mPieceListNode);
    aVariable->mPieceCount = 1;
    return 0;
}

// Appends strictly in order: after pieces of 100 and 50 bytes, the only accepted offset is 150.
// The data is referenced, not copied.
int cmtVariableAddPiece(cmtVariable *aVariable, uint32_t aOffset, uint32_t aLength, uint8_t *aBuffer)
{
    // Offsets and lengths come from the peer: the sum must stay a 32-bit size, and the
    // 16-bit piece count must not wrap back onto the embedded first piece.
    if (aOffset != aVariable->mCurrSize || (uint64_t)aOffset + aLength > UINT32_MAX ||
        aVariable->mPieceCount == UINT16_MAX) {
        VQI_SET_ERROR(CME_ERR_VARIABLE_PIECE_RANGE);
        return -1;
    }
    aVariable->mCurrSize  = aOffset + aLength;
    aVariable->mTotalSize = aOffset + aLength;

    cmtVariablePiece *sPiece = nullptr;
    if (aVariable->mPieceCount == 0) {
        sPiece = &aVariable->mFirstPiece;
    } else {
        // Reached from the second piece on; a variable with one piece works without the pool.
        VQE_ASSERT(gCmtVariablePiecePoolClient != nullptr);
        void *sElement = nullptr;
        if (vqlMemPoolAlloc(gCmtVariablePiecePoolClient, &sElement) != VQP_RC_SUCCESS) {
            return -1;
        }
        memset(sElement, 0, sizeof(cmtVariablePiece));
        sPiece = (cmtVariablePiece *)sElement;
    }
    cmtListInitNode(&sPiece->mPieceListNode, sPiece);
    sPiece->mOffset = aOffset;
    sPiece->mSize   = aLength;
    sPiece->mData   = aBuffer;
    cmtListAddLast(&aVariable->mPieceList, &sPiece->mPieceListNode);
    aVariable->mPieceCount++;
    return 0;
}

// References the string's own pieces, so the string must stay alive and unchanged while the
// variable is in use. An empty string adds no piece and succeeds with size 0.
int cmtVariableSetVarString(cmtVariable *aVariable, vqiVarString *aString)
{
    if (aVariable->mPieceCount != 0) {
        VQI_SET_ERROR(CME_ERR_VARIABLE_NOT_EMPTY);
        return -1;
    }
    // A piece's length goes on the wire in 16 bits.
    uint32_t sOffset = 0;
    for (vqlListNode *sNode = aString->mPieceList.mNext; sNode != &aString->mPieceList; sNode = sNode->mNext) {
        vqiVarStringPiece *sPiece = (vqiVarStringPiece *)sNode->mData;
        if (sPiece->mLength >= 65536) {
            VQI_SET_ERROR(CME_ERR_VARIABLE_PIECE_TOO_LARGE);
            return -1;
        }
        if (cmtVariableAddPiece(aVariable, sOffset, sPiece->mLength, (uint8_t *)sPiece->mString) != 0) {
            return -1;
        }
        sOffset += sPiece->mLength;
    }
    // Cross-checks the sum of the piece lengths against the total the string keeps separately.
    if (aVariable->mTotalSize != vqiVarStringGetLength(aString)) {
        VQI_SET_ERROR(CME_ERR_VARIABLE_SIZE_MISMATCH);
        return -1;
    }
    return 0;
}

int cmtVariableGetData(cmtVariable *aVariable, uint8_t *aBuffer, uint32_t aBufferSize)
{
    if (aVariable->mTotalSize != aVariable->mCurrSize) {
        VQI_SET_ERROR(CME_ERR_INCOMPLETE_VARIABLE);
        return -1;
    }
    // A short buffer truncates without an error, so callers compare against cmtVariableGetSize.
    // With pieces of 100 and 50 bytes and a 120-byte buffer, the second piece gives 120 - 100 = 20
    // bytes.
    uint32_t sLimit = aBufferSize < aVariable->mTotalSize ? aBufferSize : aVariable->mTotalSize;
    for (vqlListNode *sNode = aVariable->mPieceList.mNext; sNode != &aVariable->mPieceList;
         sNode = sNode->mNext) {
        cmtVariablePiece *sPiece = cmtPieceOf(sNode);
        if (sPiece->mOffset >= sLimit) {
            continue;
        }
        uint32_t sCount = sLimit - sPiece->mOffset;
        if (sPiece->mSize < sCount) {
            sCount = sPiece->mSize;
        }
        if (sCount > 0) {
            memcpy(aBuffer + sPiece->mOffset, sPiece->mData, sCount);
        }
    }
    return 0;
}

int cmtVariableGetDataWithCallback(cmtVariable *aVariable, cmtVariableCallback aCallback, void *aContext)
{
    if (aVariable->mTotalSize != aVariable->mCurrSize) {
        VQI_SET_ERROR(CME_ERR_INCOMPLETE_VARIABLE);
        return -1;
    }
    for (vqlListNode *sNode = aVariable->mPieceList.mNext; sNode != &aVariable->mPieceList;
         sNode = sNode->mNext) {
        cmtVariablePiece *sPiece = cmtPieceOf(sNode);
        // A nonzero result ends the walk; no error is recorded here. The callback must not unlink
        // the current piece, because its next pointer is read afterwards.
        if (aCallback(aVariable, sPiece->mOffset, sPiece->mSize, sPiece->mData, aContext) != 0) {
            return -1;
        }
    }
    return 0;
}

// Copies a byte range that may start and end inside pieces; unlike cmtVariableGetData, a range
// past the end is refused rather than cut.
int cmtVariableCopy(const cmtVariable *aVariable, uint8_t *aBuffer, uint32_t aOffset, uint32_t aLength)
{
    if ((uint64_t)aOffset + aLength > aVariable->mTotalSize) {
        VQI_SET_ERROR(CME_ERR_VARIABLE_RANGE_MISMATCH);
        return -1;
    }
    uint32_t sLeft = aLength;
    for (const vqlListNode *sNode = aVariable->mPieceList.mNext;
         sNode != &aVariable->mPieceList && sLeft > 0; sNode = sNode->mNext) {
        const cmtVariablePiece *sPiece = (const cmtVariablePiece *)sNode->mData;
        uint64_t sPieceEnd = (uint64_t)sPiece->mOffset + sPiece->mSize;
        // Next wanted position in the value. For offset 5 and length 12 over pieces of 10 and 20
        // bytes, the first piece skips 5 and gives 5, then the position is 10 and the second gives
        // the remaining 7.
        uint64_t sFrom     = (uint64_t)aOffset + (aLength - sLeft);
        if (sPieceEnd <= sFrom) {
            continue;
        }
        if (sPiece->mOffset > sFrom) {
            break; // pieces are contiguous; a gap cannot occur
        }
        uint32_t sSkip  = (uint32_t)(sFrom - sPiece->mOffset);
        uint32_t sCount = sPiece->mSize - sSkip;
        if (sCount > sLeft) {
            sCount = sLeft;
        }
        memcpy(aBuffer, sPiece->mData + sSkip, sCount);
        aBuffer += sCount;
        sLeft -= sCount;
    }
    return 0;
}

// Direct access without a copy, possible only when the value is one piece, which is then the
// embedded one. Null for an empty or multi-piece variable, where callers need a copying read.
uint8_t *cmtVariableGetPieceData(const cmtVariable *aVariable)
{
    return aVariable->mPieceCount == 1 ? aVariable->mFirstPiece.mData : nullptr;
}
