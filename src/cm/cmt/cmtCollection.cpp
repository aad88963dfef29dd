// Collections: bulk data held as a variable (type 15) or in place (type 16).
#include <cstring>

#include "cm/cme/cme.h"
#include "cm/cmt/cmt.h"
#include "core/vqe/vqe.h"

// Must come before the first finalize, which decides by the type whether there is a variable to
// release.
int cmtCollectionInitialize(cmtCollection *aCollection)
{
    aCollection->mType = CMT_ID_NONE;
    return 0;
}

int cmtCollectionFinalize(cmtCollection *aCollection)
{
    // In-place data belong to the caller and are just forgotten. When the release fails, the type
    // is kept.
    if (aCollection->mType == CMT_ID_VARIABLE && cmtVariableFinalize(&aCollection->mValue.mVariable) != 0) {
        return -1;
    }
    aCollection->mType = CMT_ID_NONE;
    return 0;
}

uint8_t cmtCollectionGetType(const cmtCollection *aCollection) { return aCollection->mType; }

int cmtCollectionInitializeFromBlock(cmtCollection *aCollection, uint8_t aType)
{
    switch (aType) {
    case CMT_ID_VARIABLE:
        if (cmtVariableInitialize(&aCollection->mValue.mVariable) != 0) {
            return -1;
        }
        break;
    // The size and pointer are not set here; whoever reads the block has to fill them in.
    case CMT_ID_IN_VARIABLE:
        break;
    default:
        // The block reader checks the peer's id before it gets here.
        VQE_ASSERT(0);
        break;
    }
    aCollection->mType = aType;
    return 0;
}

int cmtCollectionWriteVariable(cmtCollection *aCollection, uint8_t *aBuffer, uint32_t aLength)
{
    // The type goes first, so a failed store still leaves a collection that cmtCollectionFinalize
    // can release.
    aCollection->mType = CMT_ID_VARIABLE;
    cmtVariableInitialize(&aCollection->mValue.mVariable);
    return cmtVariableSetData(&aCollection->mValue.mVariable, aBuffer, aLength);
}

int cmtCollectionWriteInVariable(cmtCollection *aCollection, uint8_t *aBuffer, uint32_t aLength)
{
    // The limit holds for in-place data only. It is tested before any change, so a refused buffer
    // leaves the collection as it was; larger data go through cmtCollectionWriteVariable.
    if (aLength > CMT_COLLECTION_IN_VARIABLE_MAX) {
        VQI_SET_ERROR(CME_ERR_PROTOCOL_MARSHAL);
        return -1;
    }
    aCollection->mType                    = CMT_ID_IN_VARIABLE;
    aCollection->mValue.mInVariable.mSize = aLength;
    aCollection->mValue.mInVariable.mData = aBuffer;
    return 0;
}

uint32_t cmtCollectionGetSize(const cmtCollection *aCollection)
{
    if (aCollection->mType == CMT_ID_VARIABLE) {
        return cmtVariableGetSize(&aCollection->mValue.mVariable);
    }
    if (aCollection->mType == CMT_ID_IN_VARIABLE) {
        return aCollection->mValue.mInVariable.mSize;
    }
    // A collection without data reports 0, the same as an empty one; the type tells them apart.
    return 0;
}

// Gives nullptr for the variable form, whose bytes have to be fetched with cmtCollectionCopyData.
uint8_t *cmtCollectionGetData(const cmtCollection *aCollection)
{
    return aCollection->mType == CMT_ID_IN_VARIABLE ? aCollection->mValue.mInVariable.mData : nullptr;
}

// aBuffer must have room for the whole collection, as no size is passed in to check against.
int cmtCollectionCopyData(const cmtCollection *aCollection, uint8_t *aBuffer)
{
    if (aCollection->mType == CMT_ID_VARIABLE) {
        const cmtVariable *sVariable = &aCollection->mValue.mVariable;
        return cmtVariableCopy(sVariable, aBuffer, 0, sVariable->mTotalSize);
    }
    // The size test keeps memcpy from being called with a null pointer, which is undefined even
    // for zero bytes.
    if (aCollection->mType == CMT_ID_IN_VARIABLE && aCollection->mValue.mInVariable.mSize > 0) {
        memcpy(aBuffer, aCollection->mValue.mInVariable.mData, aCollection->mValue.mInVariable.mSize);
    }
    return 0;
}
