// The data-source file: loading, lookups, dumps and unloading.
#include "ul/uln/ulnDataSource.h"

#include <cstring>

#include "cm/cmt/cmt.h"
#include "core/vqe/vqe.h"
#include "ul/uln/ulnConnAttribute.h"
#include "ul/uln/ulnSetConnectAttr.h"
#include "ul/uln/ulnStart.h"
#include "ul/uln/ulnStr.h"

ulnConfigFile gULConfigFile = {
    .mFile = {.mFile = nullptr},
    .mBucket = {},
};

namespace {

void listAddLast(vqlListNode *aHead, vqlListNode *aNode, void *aData)
{
    cmtListInitNode(aNode, aData);
    cmtListAddLast(aHead, aNode);
}

// Buckets that were never set up (before the first load) read as empty.
bool bucketsReady() { return gULConfigFile.mBucket[0].mNext != nullptr; }

vqlListNode *bucketOf(const char *aName)
{
    uint32_t sLength = (uint32_t)std::strlen(aName);
    return &gULConfigFile.mBucket[vqlHashHashCString(aName, sLength) % ULN_CONFIG_FILE_BUCKET_COUNT];
}

char *copyText(const char *aText)
{
    size_t sLength = std::strlen(aText);
    void  *sCopy   = nullptr;
    if (vqpMemAlloc(&sCopy, sLength + 1) != 0) {
        return nullptr;
    }
    std::memcpy(sCopy, aText, sLength + 1);
    return static_cast<char *>(sCopy);
}

// A text of the file, wiped before its memory goes back: any entry may be a password
// (a misspelt key's value reaches the driver as one too), so every one is.
void freeWiped(char *aText)
{
    if (aText != nullptr) {
        explicit_bzero(aText, std::strlen(aText));
        vqpMemFree(aText);
    }
}

vqp_bool_t isPasswordAttr(uint32_t aConnAttrID)
{
    return aConnAttrID == ULN_CONN_ATTR_PWD || aConnAttrID == ULN_CONN_ATTR_USERPASSWD ? VQP_TRUE : VQP_FALSE;
}

// A section header line (it starts with "["): the current section becomes the new data
// source of that name, or none when the name was seen before or cannot be kept.
ulnDataSource *readSectionHeader(char *aLine, ulnDataSource *aCurrent)
{
    char *sClose = ulnStrRchr(aLine, ']');
    if (sClose == nullptr) {
        return aCurrent;
    }
    *sClose     = '\0';
    char *sName = aLine + 1;
    while (*sName == ' ') {
        sName++;
    }
    char *sRest = sName;
    (void)ulnStrSep(&sRest, "\n\r ");
    if (ulnConfigFileGetDataSourceInternal(sName) != nullptr) {
        return nullptr;
    }
    void *sSpace = nullptr;
    if (vqpMemAlloc(&sSpace, sizeof(ulnDataSource)) != 0) {
        return nullptr;
    }
    ulnDataSource *sDataSource  = static_cast<ulnDataSource *>(sSpace);
    sDataSource->mDataSourceName = copyText(sName);
    if (sDataSource->mDataSourceName == nullptr) {
        vqpMemFree(sDataSource);
        return nullptr;
    }
    cmtListInitNode(&sDataSource->mConnAttrList, nullptr);
    listAddLast(bucketOf(sName), &sDataSource->mList, sDataSource);
    return sDataSource;
}

// An entry line "keyword = value # comment" of the current section.
void readEntry(char *aLine, ulnDataSource *aCurrent)
{
    char *sValue = ulnStrChr(aLine, '=');
    if (sValue == nullptr) {
        return;
    }
    *sValue++ = '\0';
    char *sKeyword = urlCleanKeyWord(aLine);
    (void)urlCleanKeyWord(sValue);
    char *sRest = sValue;
    (void)ulnStrSep(&sRest, "\r\n ");
    char *sComment = ulnStrRchr(sValue, '#');
    if (sComment != nullptr) {
        *sComment = '\0';
    }
    uint32_t sId = ulnGetConnAttrIDfromKEYWORD(sKeyword, (int32_t)std::strlen(sKeyword));
    if (sId != ULN_CONN_ATTR_MAX) {
        (void)ulnDataSourceAddConnAttr(aCurrent, sId, sValue);
    }
}

// Reads the next line into aLine. False at the end of the file or on a read error. A line
// that does not fit in the buffer is read to its end and given back empty, so none of it
// can be taken for a header or an entry.
bool readLine(vqpStd *aFile, char *aLine)
{
    aLine[0] = '\0';
    if (vqpStdGetCString(aFile, aLine, ULN_CONFIG_FILE_LINE_SIZE) != 0) {
        return false;
    }
    size_t sLength = std::strlen(aLine);
    if (sLength == 0) {
        vqp_bool_t sEnd = VQP_TRUE;
        return vqpStdIsEOF(aFile, &sEnd) == 0 && sEnd == VQP_FALSE;  // a line starting with NUL: skipped
    }
    if (sLength < ULN_CONFIG_FILE_LINE_SIZE - 1 || aLine[sLength - 1] == '\n') {
        return true;
    }
    uint8_t sByte = 0;
    if (vqpStdGetByte(aFile, &sByte) != 0 || sByte == '\n') {
        return true;  // the line ended exactly at the buffer's end (or the file did)
    }
    aLine[0] = '\0';
    while (sByte != '\n') {
        if (vqpStdGetByte(aFile, &sByte) != 0) {
            break;
        }
    }
    return true;
}

void readFile(vqpStd *aFile)
{
    // Each line passes through here, passwords too: wiped once the file is read.
    struct WipedLine {
        char mText[ULN_CONFIG_FILE_LINE_SIZE];
        ~WipedLine() { explicit_bzero(mText, sizeof(mText)); }
    } sWiped;
    char          *sLine = sWiped.mText;
    ulnDataSource *sCurrent = nullptr;
    while (readLine(aFile, sLine)) {
        char *sText = sLine;
        while (*sText == ' ') {
            sText++;
        }
        if (*sText == '\0' || *sText == '\n' || *sText == '\r' || *sText == '#') {
            continue;
        }
        if (*sText == '[') {
            sCurrent = readSectionHeader(sText, sCurrent);
        } else if (sCurrent != nullptr) {
            readEntry(sText, sCurrent);
        }
    }
}

vqp_bool_t openFirst(vqpStd *aFile)
{
    char  sPath[ULN_CONFIG_FILE_PATH_SIZE];
    char *sHome = nullptr;
    if (vqpEnvGet("ZEPHALON_HOME", &sHome) == 0 && sHome != nullptr &&
        vqpSnprintf(sPath, sizeof(sPath), "%s/conf/%s", sHome, ULN_CONFIG_FILE_NAME) == 0 &&
        vqpStdOpen(aFile, sPath, "r") == 0) {
        return VQP_TRUE;
    }
    sHome = nullptr;
    if (vqpEnvGet("HOME", &sHome) == 0 && sHome != nullptr &&
        vqpSnprintf(sPath, sizeof(sPath), "%s/%s", sHome, ULN_CONFIG_FILE_NAME) == 0 &&
        vqpStdOpen(aFile, sPath, "r") == 0) {
        return VQP_TRUE;
    }
    return vqpStdOpen(aFile, ULN_CONFIG_FILE_NAME, "r") == 0 ? VQP_TRUE : VQP_FALSE;
}

}  // namespace

int32_t ulnConfigFileLoad(void)
{
    for (vqlListNode &sBucket : gULConfigFile.mBucket) {
        cmtListInitNode(&sBucket, nullptr);
    }
    if (openFirst(&gULConfigFile.mFile) == VQP_FALSE) {
        return 0;
    }
    // Read through a buffer of ours, wiped once the file is closed, rather than one the C
    // library would give back holding the file's passwords.
    char sBuffer[ULN_CONFIG_FILE_STREAM_BUFFER_SIZE];
    (void)vqpStdSetBuffer(&gULConfigFile.mFile, sBuffer, sizeof(sBuffer));
    readFile(&gULConfigFile.mFile);
    VQE_ASSERT(vqpStdClose(&gULConfigFile.mFile) == 0);
    explicit_bzero(sBuffer, sizeof(sBuffer));
    vqpMemWipeStack();  // what the reading's callees left below
    return 0;
}

void ulnConfigFileUnLoad(void)
{
    if (!bucketsReady()) {
        return;
    }
    for (vqlListNode &sBucket : gULConfigFile.mBucket) {
        while (sBucket.mNext != &sBucket) {
            ulnDataSource *sDataSource = static_cast<ulnDataSource *>(sBucket.mNext->mData);
            cmtListRemove(&sDataSource->mList);
            ulnDataSourceDestroyAttributes(sDataSource);
            vqpMemFree(sDataSource->mDataSourceName);
            vqpMemFree(sDataSource);
        }
    }
}

ulnDataSource *ulnConfigFileGetDataSourceInternal(const char *aName)
{
    if (aName == nullptr || !bucketsReady()) {
        return nullptr;
    }
    vqlListNode *sBucket = bucketOf(aName);
    for (vqlListNode *sNode = sBucket->mNext; sNode != sBucket; sNode = sNode->mNext) {
        ulnDataSource *sDataSource = static_cast<ulnDataSource *>(sNode->mData);
        if (std::strcmp(sDataSource->mDataSourceName, aName) == 0) {
            return sDataSource;
        }
    }
    return nullptr;
}

ulnDataSource *ulnConfigFileGetDataSource(const char *aName) { return ulnConfigFileGetDataSourceInternal(aName); }

int32_t ulnDataSourceAddConnAttr(ulnDataSource *aDataSource, uint32_t aConnAttrID, const char *aValue)
{
    void *sSpace = nullptr;
    if (vqpMemAlloc(&sSpace, sizeof(ulnDataSourceConnAttr)) != 0) {
        return -1;
    }
    ulnDataSourceConnAttr *sEntry = static_cast<ulnDataSourceConnAttr *>(sSpace);
    sEntry->mValue                = copyText(aValue);
    if (sEntry->mValue == nullptr) {
        vqpMemFree(sEntry);
        return -1;
    }
    sEntry->mConnAttrID = aConnAttrID;
    listAddLast(&aDataSource->mConnAttrList, &sEntry->mList, sEntry);
    return 0;
}

int32_t ulnDataSourceSetConnAttr(ulnFnContext *aFnContext, ulnDataSource *aDataSource)
{
    vqlListNode *sHead = &aDataSource->mConnAttrList;
    for (vqlListNode *sNode = sHead->mNext; sNode != sHead; sNode = sNode->mNext) {
        ulnDataSourceConnAttr *sEntry = static_cast<ulnDataSourceConnAttr *>(sNode->mData);
        if (ulnSetConnAttrById(aFnContext, sEntry->mConnAttrID, sEntry->mValue, (int32_t)std::strlen(sEntry->mValue)) !=
            0) {
            return -1;
        }
    }
    return 0;
}

void ulnDataSourceDumpAttributes(ulnDataSource *aDataSource)
{
    (void)vqpPrintf(" DataSource:%s\n", aDataSource->mDataSourceName);
    vqlListNode *sHead = &aDataSource->mConnAttrList;
    for (vqlListNode *sNode = sHead->mNext; sNode != sHead; sNode = sNode->mNext) {
        ulnDataSourceConnAttr *sEntry = static_cast<ulnDataSourceConnAttr *>(sNode->mData);
        const char *sValue = isPasswordAttr(sEntry->mConnAttrID) == VQP_TRUE ? ULN_PASSWORD_MASK : sEntry->mValue;
        (void)vqpPrintf("Attribute:%s,Value:%s\n", ulnGetConnAttrKEYWORDfromConnAttrId(sEntry->mConnAttrID), sValue);
        (void)vqpStdFlush(vqpStdGetStdout());
    }
}

void ulnConfigFileDump(void)
{
    if (!bucketsReady()) {
        return;
    }
    for (vqlListNode &sBucket : gULConfigFile.mBucket) {
        for (vqlListNode *sNode = sBucket.mNext; sNode != &sBucket; sNode = sNode->mNext) {
            ulnDataSourceDumpAttributes(static_cast<ulnDataSource *>(sNode->mData));
        }
    }
}

void ulnConfigFileDumpFromName(const char *aName)
{
    ulnDataSource *sDataSource = ulnConfigFileGetDataSource(aName);
    if (sDataSource != nullptr) {
        ulnDataSourceDumpAttributes(sDataSource);
    }
}

void ulnDataSourceDestroyAttributes(ulnDataSource *aDataSource)
{
    vqlListNode *sHead = &aDataSource->mConnAttrList;
    while (sHead->mNext != sHead) {
        ulnDataSourceConnAttr *sEntry = static_cast<ulnDataSourceConnAttr *>(sHead->mNext->mData);
        cmtListRemove(&sEntry->mList);
        freeWiped(sEntry->mValue);
        vqpMemFree(sEntry);
    }
}
