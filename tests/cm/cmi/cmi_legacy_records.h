// The member-by-member snapshot of a db or rp argument record, for the round-trip test
// of the field-by-field path and its fuzz target: every byte a record refers to is
// copied out.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "cm/cmi/cmi.h"

namespace zeph::test {

// Stands for a member whose bytes could not be copied out (never equal to a value).
inline const std::vector<uint8_t> kSnapshotFailed = {0xFA, 0x11, 0xED};

inline size_t fieldScalarSize(cmpFieldKind aKind)
{
    switch (aKind) {
    case CMP_FIELD_UChar:  return 1;
    case CMP_FIELD_UShort: return 2;
    case CMP_FIELD_UInt:
    case CMP_FIELD_SInt:   return 4;
    default:               return 8;
    }
}

// Every member's value as bytes: scalars as they lie in memory, a variable's data, a
// collection's type and data, an any in its serial form.
inline std::vector<std::vector<uint8_t>> recordSnapshot(cmiProtocol *aProtocol, const cmpForm *aForm)
{
    std::vector<std::vector<uint8_t>> sValues;
    for (uint32_t i = 0; aForm != nullptr && i < aForm->mFieldCount; i++) {
        const cmpField      *sField  = &aForm->mFields[i];
        uint8_t             *sMember = reinterpret_cast<uint8_t *>(&aProtocol->mArg) + sField->mOffset;
        std::vector<uint8_t> sValue;
        switch (sField->mKind) {
        case CMP_FIELD_ReservedULong: continue;
        case CMP_FIELD_Variable: {
            cmtVariable *sVariable = reinterpret_cast<cmtVariable *>(sMember);
            sValue.resize(cmtVariableGetSize(sVariable));
            if (cmtVariableGetData(sVariable, sValue.data(), (uint32_t)sValue.size()) != 0) {
                sValue = kSnapshotFailed;
            }
            break;
        }
        case CMP_FIELD_Collection: {
            cmtCollection *sCollection = reinterpret_cast<cmtCollection *>(sMember);
            sValue.resize(1 + cmtCollectionGetSize(sCollection));
            sValue[0] = cmtCollectionGetType(sCollection);
            if (cmtCollectionCopyData(sCollection, sValue.data() + 1) != 0) {
                sValue = kSnapshotFailed;
            }
            break;
        }
        case CMP_FIELD_Any: {
            cmtAny *sAny = reinterpret_cast<cmtAny *>(sMember);
            sValue.resize(cmtAnyGetSize(sAny));
            if (cmtAnyWriteAnyToBuffer(sAny, sValue.data()) != 0) {
                sValue = kSnapshotFailed;
            }
            break;
        }
        default: sValue.assign(sMember, sMember + fieldScalarSize(sField->mKind)); break;
        }
        sValues.push_back(std::move(sValue));
    }
    return sValues;
}

} // namespace zeph::test
