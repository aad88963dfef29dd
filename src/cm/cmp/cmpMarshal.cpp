// The resumable engine shared by every db and rp form.
#include "cm/cmp/cmpMarshal.h"

#include "cm/cmi/cmi.h"
#include "core/vqe/vqe.h"

namespace {

// Word 0 on entry: 0 starts the operation; otherwise it must count fields of this form.
void cmpMarshalBeginForm(cmpMarshalState *aState, const cmpForm *aForm)
{
    // Finishing an operation brings the count back to zero, so the same state can then serve the
    // next one without being reset.
    if (aState->mFieldLeft == 0) {
        aState->mFieldLeft = aForm->mFieldCount;
    } else if (aState->mFieldLeft > aForm->mFieldCount) {
        // A count above the form's own would make the index into mFields wrap round and point
        // outside the table. The failure is reported under the form's file, since this code is
        // shared by all of them.
        vqeAssert("0", aForm->mFile, __LINE__);
    }
}

void *cmpMarshalMember(cmiProtocol *aProtocol, const cmpField *aField)
{
    // Offsets count from the start of the whole argument union and not from a record. For a
    // reserved field the result must not be used, as no member lies behind it.
    return reinterpret_cast<uint8_t *>(&aProtocol->mArg) + aField->mOffset;
}

int cmpMarshalWriteField(cmbBlock *aBlock, void *aMember, const cmpField *aField, uint32_t *aSizeLeft,
                         uint8_t *aDone)
{
    switch (aField->mKind) {
    case CMP_FIELD_UChar:         return cmbBlockWriteUChar(aBlock, *static_cast<cmpFieldUChar *>(aMember), aDone);
    case CMP_FIELD_UShort:        return cmbBlockWriteUShort(aBlock, *static_cast<cmpFieldUShort *>(aMember), aDone);
    case CMP_FIELD_UInt:          return cmbBlockWriteUInt(aBlock, *static_cast<cmpFieldUInt *>(aMember), aDone);
    case CMP_FIELD_ULong:         return cmbBlockWriteULong(aBlock, *static_cast<cmpFieldULong *>(aMember), aDone);
    case CMP_FIELD_SInt:          return cmbBlockWriteSInt(aBlock, *static_cast<cmpFieldSInt *>(aMember), aDone);
    case CMP_FIELD_SLong:         return cmbBlockWriteSLong(aBlock, *static_cast<cmpFieldSLong *>(aMember), aDone);
    // The three variable-length kinds are the ones given aSizeLeft, because their data may spread
    // over several blocks and the writer must know on the next call how much is left. The
    // fixed-size kinds get their full value again on each call.
    case CMP_FIELD_Variable:
        return cmbBlockWriteVariable(aBlock, static_cast<cmpFieldVariable *>(aMember), aSizeLeft, aDone);
    case CMP_FIELD_Collection:
        return cmbBlockWriteCollection(aBlock, static_cast<cmpFieldCollection *>(aMember), aSizeLeft, aDone);
    case CMP_FIELD_Any:           return cmbBlockWriteAny(aBlock, static_cast<cmpFieldAny *>(aMember), aSizeLeft, aDone);
    // aMember is ignored, as the record has no member for this field; the wire gets a 64-bit value
    // with all bits set.
    case CMP_FIELD_ReservedULong: return cmbBlockWriteULong(aBlock, UINT64_MAX, aDone);
    }
    VQE_ASSERT(!"a form field of an unknown kind");
    return -1;
}

int cmpMarshalReadField(cmbBlock *aBlock, void *aMember, const cmpField *aField, uint8_t *aDone)
{
    // Takes the value of a reserved field, which must be consumed to keep the following fields in
    // step but is neither checked nor stored.
    uint64_t sDropped = 0;
    switch (aField->mKind) {
    case CMP_FIELD_UChar:         return cmbBlockReadUChar(aBlock, static_cast<cmpFieldUChar *>(aMember), aDone);
    case CMP_FIELD_UShort:        return cmbBlockReadUShort(aBlock, static_cast<cmpFieldUShort *>(aMember), aDone);
    case CMP_FIELD_UInt:          return cmbBlockReadUInt(aBlock, static_cast<cmpFieldUInt *>(aMember), aDone);
    case CMP_FIELD_ULong:         return cmbBlockReadULong(aBlock, static_cast<cmpFieldULong *>(aMember), aDone);
    case CMP_FIELD_SInt:          return cmbBlockReadSInt(aBlock, static_cast<cmpFieldSInt *>(aMember), aDone);
    case CMP_FIELD_SLong:         return cmbBlockReadSLong(aBlock, static_cast<cmpFieldSLong *>(aMember), aDone);
    case CMP_FIELD_Variable:      return cmbBlockReadVariable(aBlock, static_cast<cmpFieldVariable *>(aMember), aDone);
    case CMP_FIELD_Collection:
        return cmbBlockReadCollection(aBlock, static_cast<cmpFieldCollection *>(aMember), aDone);
    case CMP_FIELD_Any:           return cmbBlockReadAny(aBlock, static_cast<cmpFieldAny *>(aMember), aDone);
    case CMP_FIELD_ReservedULong: return cmbBlockReadULong(aBlock, &sDropped, aDone);
    }
    VQE_ASSERT(!"a form field of an unknown kind");
    return -1;
}

} // namespace

// Writes as many fields as the block takes and returns 0 both when finished and when it needs
// another block; mFieldLeft tells the two apart. The caller must pass the same state, form and
// protocol again until it is zero.
int cmpMarshalWrite(cmbBlock *aBlock, cmiProtocol *aProtocol, cmpMarshalState *aState, const cmpForm *aForm)
{
    cmpMarshalBeginForm(aState, aForm);
    while (aState->mFieldLeft > 0) {
        // For the 21 fields of MetaRepl, a count of 21 gives index 0 and a count of 8 gives index
        // 13, the reserved field 14.
        const cmpField *sField = &aForm->mFields[aForm->mFieldCount - aState->mFieldLeft];
        uint8_t         sDone  = 0;
        if (cmpMarshalWriteField(aBlock, cmpMarshalMember(aProtocol, sField), sField, &aState->mSizeLeft, &sDone) !=
            0) {
            return -1;
        }
        if (sDone == 0) {
            return 0;  // the rest goes into the next block
        }
        aState->mFieldLeft--;
    }
    return 0;
}

// The counterpart of cmpMarshalWrite, with the same rules for resuming. No size word is passed
// down, so a variable-length member that was read in part must stay as it is between calls. After
// -1 the fields before the failed one have already been stored.
int cmpMarshalRead(cmbBlock *aBlock, cmiProtocol *aProtocol, cmpMarshalState *aState, const cmpForm *aForm)
{
    cmpMarshalBeginForm(aState, aForm);
    while (aState->mFieldLeft > 0) {
        const cmpField *sField = &aForm->mFields[aForm->mFieldCount - aState->mFieldLeft];
        uint8_t         sDone  = 0;
        if (cmpMarshalReadField(aBlock, cmpMarshalMember(aProtocol, sField), sField, &sDone) != 0) {
            return -1;
        }
        if (sDone == 0) {
            return 0;  // the field lies in, or goes on in, the next block
        }
        aState->mFieldLeft--;
    }
    return 0;
}

namespace {

// Runs one operation on every variable-data member in member order, stopping at the
// first failure: the initialisers and the finalisers differ only in the operations.
template <int (*tVariable)(cmtVariable *), int (*tCollection)(cmtCollection *), int (*tAny)(cmtAny *)>
int cmpMarshalEachHeld(cmiProtocol *aProtocol, const cmpForm *aForm)
{
    // The walk follows the field table, which is wire order. When an initialiser fails, the
    // members before it stay initialised and those after it are untouched; nothing is undone here.
    for (uint32_t i = 0; i < aForm->mFieldCount; i++) {
        const cmpField *sField  = &aForm->mFields[i];
        void           *sMember = cmpMarshalMember(aProtocol, sField);
        int             sRc     = 0;
        // Integers and reserved fields hold nothing to set up or release, so they fall through to
        // the default with sRc still 0. A new kind that owns data needs a case here as well as in
        // the field reader and writer.
        switch (sField->mKind) {
        case CMP_FIELD_Variable:   sRc = tVariable(static_cast<cmpFieldVariable *>(sMember)); break;
        case CMP_FIELD_Collection: sRc = tCollection(static_cast<cmpFieldCollection *>(sMember)); break;
        case CMP_FIELD_Any:        sRc = tAny(static_cast<cmpFieldAny *>(sMember)); break;
        default:                   break;
        }
        if (sRc != 0) {
            return -1;
        }
    }
    return 0;
}

} // namespace

// Has to run before a form with variable data is read or filled in. For a form of integers alone
// it does nothing and returns 0.
int cmpMarshalArgInitialize(cmiProtocol *aProtocol, const cmpForm *aForm)
{
    return cmpMarshalEachHeld<cmtVariableInitialize, cmtCollectionInitialize, cmtAnyInitialize>(aProtocol, aForm);
}

int cmpMarshalArgFinalize(cmiProtocol *aProtocol, const cmpForm *aForm)
{
    // The operations are template arguments and must be listed as variable, collection, any,
    // matching the cases of the switch.
    return cmpMarshalEachHeld<cmtVariableFinalize, cmtCollectionFinalize, cmtAnyFinalize>(aProtocol, aForm);
}
