// The registry of language modules, identifier names and UTF-16 case mapping.

#include <algorithm>
#include <cstring>

#include "core/vqe/vqe.h"
#include "core/vqi/vqi.h"
#include "core/vqp/vqp.h"
#include "mt/mtcl/mtl.h"

namespace {

// Builds two lookup tables over the constant language modules, one by id and one sorted by name,
// and answers lookups from them. mtlInitialize fills both tables and then resolves the default
// through the same name search that callers use; freeRegistry empties them on failure and at
// mtlFinalize. The identifier functions share isQuoted and copyName, and step through text with a
// module's own nextCharPtr. The UTF-16 case functions use only a constant table, so they do not
// depend on the registry being started.
#define MTL_ERR_LANGUAGE_NOT_FOUND 0x21007007u

struct mtlIdEntry {
    uint32_t         mId;
    const mtlModule *mModule;
};

// A module appears once for each of its names, so several entries may share one mModule.
struct mtlNameEntry {
    const mtcName   *mName;
    const mtlModule *mModule;
};

// Registry state: written only inside the callers' serialised start and stop.
mtlIdEntry      *mtlModulesById = nullptr;
uint32_t         mtlNumberOfModulesById = 0;
mtlNameEntry    *mtlModulesByName = nullptr;
uint32_t         mtlNumberOfModulesByName = 0;
const mtlModule *mtlDefModule = nullptr;

// Language id to the converter's character-set id.
constexpr struct {
    // Converter ids do not follow the order of the language ids, hence an explicit table: 40000
    // maps to 4 but 41000 to 3.
    uint32_t mLanguageId;
    int32_t  mConvId;
} kConverterIds[] = {
    {10000, 9}, {11000, 10}, {20000, 0}, {30000, 1}, {31000, 2}, {40000, 4},
    {41000, 3}, {42000, 5},  {50000, 7}, {51000, 6}, {52000, 8},
};

struct NameKey {
    const void *mText;
    uint64_t    mLength;
};

// The search passes a NameKey on the left and a table entry on the right. It must order names with
// mtcStrMatch exactly as the sort in mtlInitialize does, or the binary search would miss names
// that are present.
int mtlCompareByName(const void *aKey, const void *aElement)
{
    const NameKey *sKey = static_cast<const NameKey *>(aKey);
    const mtcName *sName = static_cast<const mtlNameEntry *>(aElement)->mName;
    return mtcStrMatch(sKey->mText, sKey->mLength, sName->mString, sName->mLength);
}

// The pointers go back to null because mtlInitialize allocates only where it finds null; a stale
// pointer would make the next start write into freed memory. Zero counts make mtlModuleById find
// nothing.
void freeRegistry()
{
    vqpMemFree(mtlModulesById);
    vqpMemFree(mtlModulesByName);
    mtlModulesById = nullptr;
    mtlModulesByName = nullptr;
    mtlNumberOfModulesById = 0;
    mtlNumberOfModulesByName = 0;
}

// Either quote character counts, but both ends must match. The minimum of 2 keeps a lone quote
// from serving as both its own opening and closing mark, and keeps the last-byte index from going
// negative.
bool isQuoted(const char *aName, int32_t aLength)
{
    return aName != nullptr && aLength >= 2 && (aName[0] == '"' || aName[0] == '\'') &&
           aName[aLength - 1] == aName[0];
}

// Copies at most aLength bytes, stopping at a NUL (the rest is zero-filled).
void copyName(char *aDst, const char *aSrc, int32_t aLength)
{
    std::strncpy(aDst, aSrc, static_cast<size_t>(aLength));
    aDst[aLength] = '\0';
}

void writeCase(uint8_t *aResult, const uint8_t *aSource, int aColumn)
{
    // The whole unit is read before anything is written, so aResult may be aSource. Units from
    // 0x2D26 up, surrogates among them, have no table row and come out unchanged.
    uint16_t sUnit = static_cast<uint16_t>((aSource[0] << 8) | aSource[1]);
    if (sUnit < MTL_CASE_TABLE_SIZE) {
        sUnit = gNlsCaseConvMap[sUnit][aColumn];
    }
    aResult[0] = static_cast<uint8_t>(sUnit >> 8);
    aResult[1] = static_cast<uint8_t>(sUnit);
}

}  // namespace

const mtlModule *mtlDBCharSet       = nullptr;
const mtlModule *mtlNationalCharSet = nullptr;

int32_t mtlInitialize(const char *aDefaultName, uint8_t aListSelector)
{
    // Any selector other than 1 takes the full list.
    const mtlModule *const *sList = aListSelector == 1 ? mtlModulesForClient : mtlModules;
    uint32_t sModules = 0;
    uint32_t sNames = 0;
    // The first pass only counts, to size both tables: one id entry per module, one name entry per
    // name.
    for (; sList[sModules] != nullptr; sModules++) {
        for (const mtcName *n = sList[sModules]->mNames; n != nullptr; n = n->mNext) {
            sNames++;
        }
    }

    if (mtlModulesById == nullptr &&
        vqpMemAlloc(reinterpret_cast<void **>(&mtlModulesById), sizeof(mtlIdEntry) * sModules) != 0) {
        return -1;
    }
    if (mtlModulesByName == nullptr &&
        vqpMemAlloc(reinterpret_cast<void **>(&mtlModulesByName), sizeof(mtlNameEntry) * sNames) != 0) {
        freeRegistry();
        return -1;
    }

    uint32_t sName = 0;
    for (uint32_t i = 0; i < sModules; i++) {
        mtlModulesById[i] = {sList[i]->mId, sList[i]};
        for (const mtcName *n = sList[i]->mNames; n != nullptr; n = n->mNext) {
            mtlModulesByName[sName++] = {n, sList[i]};
        }
    }
    // Counts and sort order must be in place before the default is looked up below, since
    // mtlModuleByName searches with them.
    mtlNumberOfModulesById = sModules;
    mtlNumberOfModulesByName = sNames;
    std::sort(mtlModulesByName, mtlModulesByName + sNames, [](const mtlNameEntry &a, const mtlNameEntry &b) {
        return mtcStrMatch(a.mName->mString, a.mName->mLength, b.mName->mString, b.mName->mLength) < 0;
    });

    const mtlModule *sDefault = nullptr;
    // On an unknown default the lookup has already set the error code, so only the tables need to
    // be released here.
    if (mtlModuleByName(&sDefault, aDefaultName, static_cast<uint32_t>(vqpCStrLen(aDefaultName, UINT32_MAX))) != 0) {
        freeRegistry();
        return -1;
    }
    mtlDefModule = sDefault;
    return 0;
}

int32_t mtlFinalize()
{
    freeRegistry();
    return 0;
}

const mtlModule *mtlDefaultModule()
{
    return mtlDefModule;
}

// *aModule is written only on success; mtlModuleById, by contrast, sets it to null when nothing
// matches.
int32_t mtlModuleByName(const mtlModule **aModule, const void *aName, uint32_t aLength)
{
    NameKey sKey = {aName, aLength};
    void *sFound = nullptr;
    if (mtlModulesByName != nullptr &&
        vqpSearchBinary(&sKey, mtlModulesByName, mtlNumberOfModulesByName, sizeof(mtlNameEntry),
                        mtlCompareByName, &sFound) == 0) {
        *aModule = static_cast<mtlNameEntry *>(sFound)->mModule;
        return 0;
    }
    // The name comes with a length and need not end in a NUL, so at most 255 bytes are copied and
    // terminated for the message.
    char sName[256];
    const uint32_t sCut = aLength < 255 ? aLength : 255;
    std::memcpy(sName, aName, sCut);
    sName[sCut] = '\0';
    char sText[1024];
    vqpSnprintf(sText, sizeof(sText), "(Language=\"%s\")", sName);
    vqiSetErrorCode(MTL_ERR_LANGUAGE_NOT_FOUND, sText);
    return -1;
}

int32_t mtlModuleById(const mtlModule **aModule, uint32_t aId)
{
    for (uint32_t i = 0; i < mtlNumberOfModulesById; i++) {
        if (mtlModulesById[i].mId == aId) {
            *aModule = mtlModulesById[i].mModule;
            return 0;
        }
    }
    *aModule = nullptr;
    char sText[1024];
    vqpSnprintf(sText, sizeof(sText), "(language=%u)", aId);
    vqiSetErrorCode(MTL_ERR_LANGUAGE_NOT_FOUND, sText);
    return -1;
}

int32_t mtlGetIdnCharSet(const mtlModule *aModule)
{
    for (const auto &c : kConverterIds) {
        if (c.mLanguageId == aModule->mId) {
            return c.mConvId;
        }
    }
    // Reached only for a module whose id is not in kConverterIds; a new module needs a row there.
    VQE_ASSERT(0);
    return -1;
}

uint8_t mtlGetOneCharSize(const uint8_t *aOneCharPtr, const uint8_t *aFence, const mtlModule *aLanguage)
{
    VQE_ASSERT(aOneCharPtr != NULL);
    VQE_ASSERT(aFence != NULL);
    VQE_ASSERT(aLanguage != NULL);
    if (aOneCharPtr >= aFence) {
        return 0;
    }
    uint8_t *sPosition = const_cast<uint8_t *>(aOneCharPtr);
    // The step's result code is ignored, so malformed text still gets a size: 1 for a bad lead
    // byte, the bytes left before the fence for a cut character.
    aLanguage->nextCharPtr(&sPosition, const_cast<uint8_t *>(aFence));
    return static_cast<uint8_t>(sPosition - aOneCharPtr);
}

int32_t mtlnextCharClobForClient(uint8_t **aPosition, uint8_t *aFence)
{
    return mtlUTF8NextCharClobForClient(aPosition, aFence);
}

int32_t mtlMakeNameInSQL(const mtlModule *aModule, char *aDstName, const char *aSrcName, int32_t aLength)
{
    VQE_ASSERT(aDstName != NULL);
    if (aSrcName == nullptr) {
        aDstName[0] = '\0';
        return 0;
    }
    if (aLength < 0) {
        return -1;
    }
    if (isQuoted(aSrcName, aLength)) {
        // Both quotes are dropped: "Ab" with length 4 becomes Ab, and a bare pair of quotes
        // becomes an empty name.
        copyName(aDstName, aSrcName + 1, aLength - 2);  // quoted: the case is kept
        return 0;
    }
    copyName(aDstName, aSrcName, aLength);
    // Only the first byte of each character may be folded, so a trail byte that
    // happens to equal an ASCII letter is stepped over with its character.
    uint8_t *sPosition = reinterpret_cast<uint8_t *>(aDstName);
    uint8_t *sFence = sPosition + aLength;
    while (sPosition < sFence) {
        uint8_t *sChar = sPosition;
        aModule->nextCharPtr(&sPosition, sFence);
        *sChar = vqpCharToUpper(*sChar);
    }
    return 0;
}

// Differs from mtlMakeNameInSQL only for quoted names, which keep their quotes as well as their
// case.
void mtlMakeNameInFunc(const mtlModule *aModule, char *aDstName, const char *aSrcName, int32_t aLength)
{
    VQE_ASSERT(aDstName != NULL);
    if (aSrcName != nullptr && aLength >= 0 && isQuoted(aSrcName, aLength)) {
        copyName(aDstName, aSrcName, aLength);
        return;
    }
    (void)mtlMakeNameInSQL(aModule, aDstName, aSrcName, aLength);
}

// An already quoted name is copied as it is. Otherwise a"b becomes "a""b", 6 bytes and the NUL.
// The tightest case is a lone double quote: four quotes and the NUL, exactly the 2 × 1 + 3 bytes
// required.
void mtlMakeQuotedName(char *aDstName, const char *aSrcName, int32_t aLength)
{
    VQE_ASSERT(aDstName != NULL);
    if (aSrcName == nullptr || aLength < 0) {
        aDstName[0] = '\0';
        return;
    }
    if (isQuoted(aSrcName, aLength)) {
        copyName(aDstName, aSrcName, aLength);
        return;
    }
    // A double quote inside the name is doubled, so the quoted name stands for
    // exactly the name given and cannot end early.
    char *sOut = aDstName;
    *sOut++ = '"';
    for (int32_t i = 0; i < aLength && aSrcName[i] != '\0'; i++) {
        if (aSrcName[i] == '"') {
            *sOut++ = '"';
        }
        *sOut++ = aSrcName[i];
    }
    *sOut++ = '"';
    *sOut = '\0';
}

int32_t mtlIsQuotedName(const char *aSrcName, int32_t aLength)
{
    return isQuoted(aSrcName, aLength) ? 1 : 0;
}

void mtlGetUTF16UpperStr(uint8_t *aResult, const uint8_t *aSource)
{
    writeCase(aResult, aSource, 0);
}

void mtlGetUTF16LowerStr(uint8_t *aResult, const uint8_t *aSource)
{
    writeCase(aResult, aSource, 1);
}
