// The data-type registry: numbers the built-in modules (and any extra lists) and finds
// them by type id, by name or by number; binds the text modules to the embedder's
// character sets.
#include <algorithm>
#include <cstring>

#include "core/vqe/vqe.h"
#include "core/vqi/vqi.h"
#include "core/vqp/vqp.h"
#include "mt/mtcc/mtc.h"
#include "mt/mtcl/mtl.h"

namespace {

// One pair for each name, so a module with two names has two entries. The name node and the module
// are referred to, not copied, and must outlive the table.
struct mtdNameEntry {
    const mtcName   *mName;
    const mtdModule *mModule;
};

// Keeps the low six bits of a type id, giving slots 0 to 63. Negative ids work too: -5 gives 59.
// The table by id must have at least 64 entries.
#define MTD_ID_SLOT_MASK 0x3F

// Written only by mtdInitialize and mtdFinalize, inside the type layer's serialised
// start and stop.
uint32_t           mtdNumberOfModules       = 0;
const mtdModule  **mtdModulesById           = nullptr;  // MTD_MAX_DATATYPE_CNT entries
// Sorted by mtcStrMatch, which the binary search in mtdModuleByName relies on.
mtdNameEntry      *mtdModulesByName         = nullptr;
uint32_t           mtdNumberOfModulesByName = 0;

int32_t raiseNotFound(const char *aDetail)
{
    vqiSetErrorLocation(vqiSetErrorCode(MTD_ERR_MODULE_NOT_FOUND, aDetail), __FILE__, __LINE__);
    return -1;
}

// Gives the module the next free number and adds the length of its name chain to *aNames, which
// later sizes the name table.
void registerModule(mtdModule *aModule, uint32_t *aNames)
{
    // The record is stored and initialised under the same number before the count moves on, so
    // number and array index agree.
    mtdAllModule[mtdNumberOfModules] = aModule;
    (void)aModule->initialize(mtdNumberOfModules);
    mtdNumberOfModules++;
    // The count must stay below the array size, because mtdInitialize writes a null terminator
    // after the last module.
    VQE_ASSERT(mtdNumberOfModules < MTD_MAX_DATATYPE_CNT);
    for (const mtcName *n = aModule->names; n != nullptr; n = n->mNext) {
        (*aNames)++;
    }
}

}  // namespace

mtdModule *mtdAllModule[MTD_MAX_DATATYPE_CNT];

mtdGetCharSetFunc getDBCharSet       = nullptr;
mtdGetCharSetFunc getNationalCharSet = nullptr;

// Registers the built-in modules first, then each extra list, so extra modules never change the
// built-in numbers. Each list must end in null. Both lookup tables are built only after all
// modules are known. If an allocation fails, both table pointers are left null and lookups by id
// or name raise not found.
int32_t mtdInitialize(mtdModule *const *const *aExtraLists, uint32_t aListCount)
{
    mtdNumberOfModules       = 0;
    mtdNumberOfModulesByName = 0;
    uint32_t sNames          = 0;
    for (uint32_t i = 0; mtdInternalModule[i] != nullptr; i++) {
        registerModule(mtdInternalModule[i], &sNames);
    }
    for (uint32_t l = 0; aExtraLists != nullptr && l < aListCount; l++) {
        for (uint32_t i = 0; aExtraLists[l][i] != nullptr; i++) {
            registerModule(aExtraLists[l][i], &sNames);
        }
    }
    mtdAllModule[mtdNumberOfModules] = nullptr;

    // A start after a failed one may find a table left; build both afresh.
    vqpMemFree(mtdModulesById);
    vqpMemFree(mtdModulesByName);
    // Cleared now so that a failure of the next allocation does not leave a pointer to freed
    // memory.
    mtdModulesByName = nullptr;
    // Zeroed memory is needed, since a null entry is how mtdModuleById recognises an unused slot.
    if (vqpMemCalloc(reinterpret_cast<void **>(&mtdModulesById), MTD_MAX_DATATYPE_CNT,
                     sizeof(*mtdModulesById)) != 0) {
        mtdModulesById = nullptr;
        return -1;
    }
    if (vqpMemAlloc(reinterpret_cast<void **>(&mtdModulesByName), sizeof(mtdNameEntry) * sNames) != 0) {
        vqpMemFree(mtdModulesById);
        mtdModulesById   = nullptr;
        mtdModulesByName = nullptr;
        return -1;
    }

    uint32_t sPair = 0;
    for (uint32_t i = 0; i < mtdNumberOfModules; i++) {
        const mtdModule *sModule = mtdAllModule[i];
        // A later module with the same low six bits replaces the earlier one. Ids 4 and 68 both
        // map to slot 4, so a new type needs an id whose slot is free.
        mtdModulesById[sModule->id & MTD_ID_SLOT_MASK] = sModule;
        for (const mtcName *n = sModule->names; n != nullptr; n = n->mNext) {
            mtdModulesByName[sPair++] = {n, sModule};
        }
    }
    mtdNumberOfModulesByName = sPair;
    // The sort is not stable: if two modules register the same name, which of them a lookup finds
    // is not fixed.
    std::sort(mtdModulesByName, mtdModulesByName + sPair, [](const mtdNameEntry &a, const mtdNameEntry &b) {
        return mtcStrMatch(a.mName->mString, a.mName->mLength, b.mName->mString, b.mName->mLength) < 0;
    });
    return 0;
}

// Releases the two lookup tables only. mtdAllModule and the counts stay as they are until the next
// mtdInitialize.
int32_t mtdFinalize()
{
    vqpMemFree(mtdModulesByName);
    vqpMemFree(mtdModulesById);
    mtdModulesByName = nullptr;
    mtdModulesById   = nullptr;
    return 0;
}

int32_t mtdInitializeModule(mtdModule *aModule, uint32_t aNo)
{
    aModule->no = aNo;
    return 0;
}

int32_t mtdModuleById(const mtdModule **aModule, int32_t aId)
{
    if (mtdModulesById != nullptr) {
        const mtdModule *sModule = mtdModulesById[aId & MTD_ID_SLOT_MASK];
        // The slot holds only part of the id, so the full id is compared as well. Asking for 68
        // reaches INTEGER's slot 4 and is refused here.
        if (sModule != nullptr && sModule->id == aId) {
            *aModule = sModule;
            return 0;
        }
    }
    char sDetail[1024];
    // The id is printed unsigned, so -5 appears as 4294967291.
    vqpSnprintf(sDetail, sizeof(sDetail), "(type=%u)", (uint32_t)aId);
    return raiseNotFound(sDetail);
}

// Finds the first entry not below the name, then requires an exact match in length and bytes. Case
// therefore counts: int does not find INT. *aModule is left alone on failure.
int32_t mtdModuleByName(const mtdModule **aModule, const void *aName, uint32_t aLength)
{
    if (mtdModulesByName != nullptr) {
        int64_t sLo = 0;
        int64_t sHi = (int64_t)mtdNumberOfModulesByName - 1;
        while (sLo <= sHi) {
            int64_t        sMid  = (sLo + sHi) / 2;
            const mtcName *sName = mtdModulesByName[sMid].mName;
            // Equality also moves the upper end down, so sLo stops on the first match. With three
            // entries and a match at index 1, the range goes 0..2, then 0..0, and ends with sLo at
            // 1.
            if (mtcStrMatch(sName->mString, sName->mLength, aName, aLength) >= 0) {
                sHi = sMid - 1;
            } else {
                sLo = sMid + 1;
            }
        }
        // sLo equals the count when every entry sorts below the name.
        if (sLo < (int64_t)mtdNumberOfModulesByName) {
            const mtcName *sName = mtdModulesByName[sLo].mName;
            if (sName->mLength == aLength && memcmp(sName->mString, aName, aLength) == 0) {
                *aModule = mtdModulesByName[sLo].mModule;
                return 0;
            }
        }
    }
    char           sName[256];
    // Only the error text is shortened, to leave room for the terminator in 256 bytes; the search
    // used the full length.
    const uint32_t sCut = aLength < 255 ? aLength : 255;
    if (sCut > 0) {
        memcpy(sName, aName, sCut);
    }
    sName[sCut] = '\0';
    char sDetail[1024];
    vqpSnprintf(sDetail, sizeof(sDetail), "(Name=\"%s\")", sName);
    return raiseNotFound(sDetail);
}

// Numbers run from 0 without gaps, so one bound check is enough.
int32_t mtdModuleByNo(const mtdModule **aModule, uint32_t aNo)
{
    if (aNo < mtdNumberOfModules) {
        *aModule = mtdAllModule[aNo];
        return 0;
    }
    char sDetail[1024];
    vqpSnprintf(sDetail, sizeof(sDetail), "(no=%u)", aNo);
    return raiseNotFound(sDetail);
}

uint32_t mtdGetNumberOfModules()
{
    return mtdNumberOfModules;
}

// Returns a pointer to the module's own null value, not a copy, so the caller must not free it.
// Its size comes from the module's actualSize, called without a column.
int32_t mtdAssignNullValueById(int32_t aId, const void **aValue, uint32_t *aSize)
{
    const mtdModule *sModule = nullptr;
    if (mtdModuleById(&sModule, aId) != 0) {
        return -1;
    }
    *aValue = sModule->nullValue;
    *aSize  = sModule->actualSize(nullptr, sModule->nullValue, MTD_OFFSET_USELESS);
    return 0;
}

int32_t mtdCheckNullValueById(int32_t aId, const void *aValue, bool *aIsNull)
{
    const mtdModule *sModule = nullptr;
    if (mtdModuleById(&sModule, aId) != 0) {
        return -1;
    }
    *aIsNull = sModule->isNull(nullptr, aValue, MTD_OFFSET_USELESS);
    return 0;
}

uint8_t mtdGetDefaultIndexTypeID(const mtdModule *aModule)
{
    return aModule->indexTypes[0];
}

// Looks through the whole array without stopping at a terminator. Entries are 8 bits wide, so a
// type above 255 never matches.
bool mtdIsUsableIndexType(const mtdModule *aModule, uint32_t aIndexType)
{
    for (uint8_t sType : aModule->indexTypes) {
        if (sType == aIndexType) {
            return true;
        }
    }
    return false;
}

// Resolves both character sets before changing anything, so a failed lookup leaves the current
// sets and the columns as they were.
int32_t mtdModifyNls4MtdModule()
{
    // A hook the embedder left unset names no character set: the lookup refuses it.
    const char *sDBName       = getDBCharSet != nullptr ? getDBCharSet() : nullptr;
    const char *sNationalName = getNationalCharSet != nullptr ? getNationalCharSet() : nullptr;
    const mtlModule *sDB       = nullptr;
    const mtlModule *sNational = nullptr;
    // strlen below needs a real pointer, so a null name is replaced first.
    if (sDBName == nullptr) {
        sDBName = "";
    }
    if (sNationalName == nullptr) {
        sNationalName = "";
    }
    if (mtlModuleByName(&sDB, sDBName, (uint32_t)strlen(sDBName)) != 0 ||
        mtlModuleByName(&sNational, sNationalName, (uint32_t)strlen(sNationalName)) != 0) {
        return -1;
    }
    mtlDBCharSet       = sDB;
    mtlNationalCharSet = sNational;
    VQE_ASSERT(mtlDBCharSet != NULL);
    VQE_ASSERT(mtlNationalCharSet != NULL);

    // The id is copied beside the pointer, so both must be written together. Modules listed here
    // and below must have a column, as it is used without a test.
    for (mtdModule *sModule : {&mtcdChar, &mtcdVarchar, &mtcdClob}) {
        sModule->column->language   = mtlDBCharSet;
        sModule->column->languageId = mtlDBCharSet->mId;
    }
    for (mtdModule *sModule : {&mtcdNchar, &mtcdNvarchar, &mtcdEchar, &mtcdEvarchar}) {
        sModule->column->language   = mtlNationalCharSet;
        sModule->column->languageId = mtlNationalCharSet->mId;
    }
    return 0;
}
