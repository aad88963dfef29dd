// The piece-wise data context and its two buffer kinds. See ulnPDContext.h.
#include "ul/uln/ulnPDContext.h"

#include <cstring>

#include "cm/cmt/cmt.h"
#include "core/vqp/vqp.h"

// Initialize picks a row by using the buffer kind as the index, so the row order must follow the
// ULN_PD_BUFFER_TYPE_* values 0, 1 and 2. A new kind needs its row in the same position as its
// number.
const ulnPDContextOpSet gUlnPDContextOpSet[3] = {
    {.mPrepareBuffer = nullptr, .mFinalize = nullptr, .mAccumulateData = nullptr},
    {.mPrepareBuffer = ulnPDContextPrepareBufferUSER,
     .mFinalize = ulnPDContextFinalizeUSER,
     .mAccumulateData = ulnPDContextAccumulateDataUSER},
    {.mPrepareBuffer = ulnPDContextPrepareBufferALLOC,
     .mFinalize = ulnPDContextFinalizeALLOC,
     .mAccumulateData = ulnPDContextAccumulateDataALLOC},
};
static_assert(sizeof(gUlnPDContextOpSet) / sizeof(gUlnPDContextOpSet[0]) == ULN_PD_BUFFER_TYPE_ALLOC + 1,
              "one row per buffer kind");

void ulnPDContextCreate(ulnPDContext *aContext)
{
    *aContext = ulnPDContext{};
    // The value-initialisation above leaves the node's links null. Initialize calls cmtListRemove
    // on this node, so Create has to run first and give it links to itself.
    cmtListInitNode(&aContext->mList, aContext);
    aContext->mState = ULN_PD_ST_NONE;
}

int32_t ulnPDContextInitialize(ulnPDContext *aContext, uint32_t aBufferType)
{
    // This test comes before any write, so a refused kind leaves the context as it was, and it
    // also keeps the index into gUlnPDContextOpSet within the two filled rows.
    if (aBufferType != ULN_PD_BUFFER_TYPE_USER && aBufferType != ULN_PD_BUFFER_TYPE_ALLOC) {
        return -1;
    }
    // A context still in its descriptor's list leaves it first, so the list never keeps
    // a neighbour pointing at a node that points only at itself.
    cmtListRemove(&aContext->mList);
    cmtListInitNode(&aContext->mList, aContext);
    aContext->mBufferType = aBufferType;
    aContext->mOp = &gUlnPDContextOpSet[aBufferType];
    // The pointer is dropped without a free. A context that still owns an ALLOC buffer must go
    // through Finalize before it is initialised again.
    aContext->mBuffer = nullptr;
    aContext->mBufferSize = 0;
    aContext->mDataLength = 0;
    aContext->mReserved = 0;
    aContext->mIsNull = 0;
    aContext->mState = ULN_PD_ST_INITIAL;
    return 0;
}

void     ulnPDContextSetState(ulnPDContext *aContext, uint32_t aState) { aContext->mState = aState; }
uint32_t ulnPDContextGetState(const ulnPDContext *aContext) { return aContext->mState; }
uint32_t ulnPDContextGetDataLength(const ulnPDContext *aContext) { return aContext->mDataLength; }
uint32_t ulnPDContextGetBufferSize(const ulnPDContext *aContext) { return aContext->mBufferSize; }
void    *ulnPDContextGetBuffer(const ulnPDContext *aContext) { return aContext->mBuffer; }
void     ulnPDContextSetNull(ulnPDContext *aContext, bool aIsNull) { aContext->mIsNull = aIsNull ? 1 : 0; }
bool     ulnPDContextIsNull(const ulnPDContext *aContext) { return aContext->mIsNull != 0; }

/* ---- USER: one fixed-size value, copied ---- */

int32_t ulnPDContextPrepareBufferUSER(ulnPDContext *aContext, void *aUserBuffer)
{
    (void)aUserBuffer;  // the value is copied when it arrives, never read later from here
    // The buffer is a member of the context itself, so mBuffer must never reach vqpMemFree for
    // this kind.
    aContext->mBuffer = aContext->mUserCopy;
    return 0;
}

int32_t ulnPDContextAccumulateDataUSER(ulnPDContext *aContext, const void *aData, uint32_t aLength)
{
    // A value over 64 bytes is refused whole, and a null pointer is accepted only together with
    // length 0.
    if (aLength > sizeof(aContext->mUserCopy) || (aData == nullptr && aLength > 0)) {
        return -1;
    }
    // The last call wins. The copy keeps the value the application gave at SQLPutData,
    // whatever it does with its buffer before SQLParamData sends it.
    if (aLength > 0) {
        memcpy(aContext->mUserCopy, aData, aLength);
    }
    aContext->mBuffer = aContext->mUserCopy;
    // The length is replaced, not added to: a put of 4 bytes followed by one of 8 leaves 8 bytes
    // held.
    aContext->mDataLength = aLength;
    return 0;
}

int32_t ulnPDContextFinalizeUSER(ulnPDContext *aContext)
{
    aContext->mState = ULN_PD_ST_NONE;
    aContext->mBuffer = nullptr;
    aContext->mBufferSize = 0;
    aContext->mDataLength = 0;
    aContext->mReserved = 0;
    aContext->mIsNull = 0;
    aContext->mBufferType = ULN_PD_BUFFER_TYPE_NONE;
    // With no row left, a second ulnPDContextFinalize takes its plain branch and merely sets the
    // idle state.
    aContext->mOp = nullptr;
    return 0;
}

/* ---- ALLOC: pieces gathered into a buffer of the context's own ---- */

int32_t ulnPDContextPrepareBufferALLOC(ulnPDContext *aContext, void *aUserBuffer)
{
    (void)aUserBuffer;
    // Preparing twice releases the first allocation instead of losing it. The kind is tested as
    // well because a USER buffer points into the context.
    if (aContext->mBuffer != nullptr && aContext->mBufferType == ULN_PD_BUFFER_TYPE_ALLOC) {
        vqpMemFree(aContext->mBuffer);
        aContext->mBuffer = nullptr;
    }
    void *sBuffer = nullptr;
    if (!VQP_RC_IS_SUCCESS(vqpMemAlloc(&sBuffer, ULN_PD_CONTEXT_ALLOC_SIZE)) || sBuffer == nullptr) {
        return -1;
    }
    aContext->mBuffer = static_cast<uint8_t *>(sBuffer);
    aContext->mBufferSize = ULN_PD_CONTEXT_ALLOC_SIZE;
    return 0;
}

int32_t ulnPDContextAccumulateDataALLOC(ulnPDContext *aContext, const void *aData, uint32_t aLength)
{
    // An empty piece succeeds without looking at the pointer or the buffer, so it may carry a null
    // pointer.
    if (aLength == 0) {
        return 0;
    }
    // The sum is taken in 64 bits so that a huge length cannot wrap past the test. With 30000
    // bytes held, a piece of 3000 makes 33000, over 32768, and is refused; the bytes already
    // gathered stay.
    if (aData == nullptr || aContext->mBuffer == nullptr ||
        (uint64_t)aContext->mDataLength + aLength > aContext->mBufferSize) {
        return -1;
    }
    memcpy(aContext->mBuffer + aContext->mDataLength, aData, aLength);
    aContext->mDataLength += aLength;
    return 0;
}

int32_t ulnPDContextFinalizeALLOC(ulnPDContext *aContext)
{
    aContext->mState = ULN_PD_ST_NONE;
    // PrepareBuffer may have failed or never run, in which case there is nothing to free.
    if (aContext->mBuffer != nullptr) {
        vqpMemFree(aContext->mBuffer);
    }
    aContext->mBuffer = nullptr;
    aContext->mBufferSize = 0;
    aContext->mIsNull = 0;
    aContext->mBufferType = ULN_PD_BUFFER_TYPE_NONE;
    aContext->mOp = nullptr;
    return 0;
}

void ulnPDContextFinalize(ulnPDContext *aContext)
{
    // An idle context has no row, so this may be called at any time after Create, whether or not a
    // value was begun.
    if (aContext->mOp != nullptr && aContext->mOp->mFinalize != nullptr) {
        (void)aContext->mOp->mFinalize(aContext);
    } else {
        aContext->mState = ULN_PD_ST_NONE;
    }
}
