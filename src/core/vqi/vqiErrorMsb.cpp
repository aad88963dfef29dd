// Message files: a section's formats loaded from a file instead of a table in the code.

#include "core/vqi/vqi.h"

#include <cstring>

// Sections whose formats were loaded here and are owned by the manager.
static const char **sLoadedMsg[VQI_E_SECTION_COUNT];
static uint64_t sLoadedCount[VQI_E_SECTION_COUNT];

static uint32_t vqiMsbReadU32(const uint8_t *aAt)
{
    return (uint32_t)aAt[0] << 24 | (uint32_t)aAt[1] << 16 | (uint32_t)aAt[2] << 8 | (uint32_t)aAt[3];
}

static void vqiMsbFreeMessages(const char **aMsg, uint64_t aCount)
{
    if (aMsg == nullptr) {
        return;
    }
    for (uint64_t i = 0; i < aCount; i++) {
        vqpMemFree(const_cast<char *>(aMsg[i]));
    }
    vqpMemFree(aMsg);
}

// Reads up to aCount lines into aMsg; -1 when a line reads as empty or memory fails.
static int32_t vqiMsbReadLines(vqpStd *aFile, const char **aMsg, uint64_t aCount)
{
    char sLine[VQI_MSB_LINE_SIZE];
    for (uint64_t i = 0; i < aCount; i++) {
        sLine[0] = '\0';
        if (vqpStdGetCString(aFile, sLine, (int32_t)sizeof(sLine)) != VQP_RC_SUCCESS) {
            break;
        }
        size_t sLen = std::strlen(sLine);
        if (sLen == 0) {
            return -1;
        }
        if ((vqpCharClassOf(sLine[sLen - 1]) & VQP_CHAR_CLASS_SPACE) != 0) {
            sLine[--sLen] = '\0';
        }
        char *sCopy = nullptr;
        if (vqpMemAlloc((void **)&sCopy, sLen + 1) != VQP_RC_SUCCESS) {
            return -1;
        }
        std::memcpy(sCopy, sLine, sLen + 1);
        aMsg[i] = sCopy;
        vqp_bool_t sEof = VQP_FALSE;
        if (vqpStdIsEOF(aFile, &sEof) != VQP_RC_SUCCESS || sEof == VQP_TRUE) {
            break;
        }
    }
    return 0;
}

int32_t vqiRegistErrorMsb(const char *aPath)
{
    if (aPath == nullptr) {
        return -1;
    }
    vqpStd sFile;
    if (vqpStdOpen(&sFile, aPath, "rt") != VQP_RC_SUCCESS) {
        return -1;
    }
    uint8_t sRaw[VQI_MSB_HEADER_SIZE];
    size_t sRead = 0;
    vqiErrorSectionHeader sHeader;
    const char **sMsg = nullptr;
    int32_t sResult = -1;
    if (vqpStdRead(&sFile, sRaw, 1, sizeof(sRaw), &sRead) == VQP_RC_SUCCESS && sRead == sizeof(sRaw)) {
        sHeader.mVersionID = vqiMsbReadU32(sRaw);
        sHeader.mSection = vqiMsbReadU32(sRaw + 4);
        sHeader.mErrorMsgCount = (uint64_t)vqiMsbReadU32(sRaw + 8) << 32 | vqiMsbReadU32(sRaw + 12);
        std::memcpy(sHeader.mReserved, sRaw + 16, sizeof(sHeader.mReserved));
        // A message index has 12 bits: a larger count could never be addressed.
        if (sHeader.mVersionID == vqiVersionID && sHeader.mSection < VQI_E_SECTION_COUNT &&
            sHeader.mErrorMsgCount > 0 && sHeader.mErrorMsgCount <= VQI_E_INDEX_MASK + 1u &&
            vqpMemCalloc((void **)&sMsg, (size_t)sHeader.mErrorMsgCount, sizeof(char *)) == VQP_RC_SUCCESS) {
            sResult = vqiMsbReadLines(&sFile, sMsg, sHeader.mErrorMsgCount);
        }
    }
    (void)vqpStdClose(&sFile);
    if (sResult != 0) {
        vqiMsbFreeMessages(sMsg, sMsg != nullptr ? sHeader.mErrorMsgCount : 0);
        return -1;
    }
    // The section changes only once the whole file has been read.
    uint32_t sSection = sHeader.mSection;
    vqiErrorSection *sSlot = &vqiErrorStorage[sSection];
    vqiMsbFreeMessages(sLoadedMsg[sSection], sLoadedCount[sSection]);
    sSlot->mHeader = sHeader;
    sSlot->mErrorMsg = sMsg;
    sLoadedMsg[sSection] = sMsg;
    sLoadedCount[sSection] = sHeader.mErrorMsgCount;
    return 0;
}

// A table registered from a buffer replaces a loaded one, whose formats go back.
void vqiErrorReleaseLoaded(uint32_t aSection)
{
    vqiMsbFreeMessages(sLoadedMsg[aSection], sLoadedCount[aSection]);
    sLoadedMsg[aSection] = nullptr;
    sLoadedCount[aSection] = 0;
}
