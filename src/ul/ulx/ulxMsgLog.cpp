// The XA log: the settings read from the open string, the daily file's name and the
// records appended to it.
#include "ul/ulx/ulx.h"

#include <unistd.h>

#include <cstring>

namespace {

const char kNoName[] = "NULL";
const char kNameKey[] = "XA_NAME";
const char kLogDirKey[] = "XA_LOG_DIR";
const char kFilePrefix[] = "zephalon_xa_";

// Copies at most aMax characters of [aText, aText + aLength) and a NUL.
void copyCut(char *aField, size_t aMax, const char *aText, size_t aLength)
{
    size_t sCount = aLength < aMax ? aLength : aMax;
    std::memcpy(aField, aText, sCount);
    aField[sCount] = '\0';
}

// How much of the XA name goes into a file name whose other parts take aOthers bytes: as
// much as keeps the name within the file systems' limit, ending on a whole UTF-8
// character. The record keeps the whole name; only the file's name is cut, so that a
// long name still gets its records written.
size_t nameInFileName(const char *aName, size_t aOthers)
{
    const size_t sLength = std::strlen(aName);
    const size_t sRoom = aOthers < ULX_LOG_FILE_NAME_MAX ? ULX_LOG_FILE_NAME_MAX - aOthers : 0;
    if (sLength <= sRoom) {
        return sLength;
    }
    size_t sCut = sRoom;
    while (sCut > 0 && ((uint8_t)aName[sCut] & 0xC0u) == 0x80u) {
        sCut--;  // a continuation byte: the character it belongs to goes whole
    }
    return sCut;
}

bool isBlank(char aChr) { return aChr == ' ' || aChr == '\t'; }

// Finds the value of aKey among the open string's pairs. A pair starts at the text's
// start or after a ";" (blanks skipped) and a value in quotes or braces may hold ";", so a
// key written inside another pair's value (a password, say) is never taken for one. The
// value runs to the pair's end; a value wholly in quotes or braces loses them.
bool findValue(const char *aText, const char *aKey, const char **aValue, size_t *aLength)
{
    const size_t sKeyLength = std::strlen(aKey);
    const char  *sPos = aText;
    while (*sPos != '\0') {
        while (isBlank(*sPos)) {
            sPos++;
        }
        const char *sPairStart = sPos;
        // The key runs to "=" or ";".
        while (*sPos != '\0' && *sPos != '=' && *sPos != ';') {
            sPos++;
        }
        const bool  sHasValue = *sPos == '=';
        const bool  sIsKey = sHasValue && (size_t)(sPos - sPairStart) == sKeyLength &&
                            std::strncmp(sPairStart, aKey, sKeyLength) == 0;
        const char *sValue = sHasValue ? sPos + 1 : sPos;
        sPos = sValue;
        if (sHasValue && (*sPos == '"' || *sPos == '{')) {
            const char  sClose = *sPos == '"' ? '"' : '}';
            const char *sEnd = std::strchr(sPos + 1, sClose);
            sPos = sEnd != nullptr ? sEnd + 1 : sPos + std::strlen(sPos);
        }
        while (*sPos != '\0' && *sPos != ';') {
            sPos++;
        }
        if (sIsKey) {
            size_t sLength = (size_t)(sPos - sValue);
            if (sLength >= 2 && ((sValue[0] == '"' && sValue[sLength - 1] == '"') ||
                                 (sValue[0] == '{' && sValue[sLength - 1] == '}'))) {
                sValue++;
                sLength -= 2;
            }
            *aValue = sValue;
            *aLength = sLength;
            return true;
        }
        if (*sPos == ';') {
            sPos++;
        }
    }
    return false;
}

}  // namespace

void ulxMsgLogInitialize(ulxMsgLog *aMsgLog)
{
    std::memset(aMsgLog->mXaName, 0, sizeof(aMsgLog->mXaName));
    std::memset(aMsgLog->mLogDir, 0, sizeof(aMsgLog->mLogDir));
}

void ulxMsgLogParseOpenStr(ulxMsgLog *aMsgLog, const char *aOpenString)
{
    const char *sText = aOpenString != nullptr ? aOpenString : "";
    const char *sValue = nullptr;
    size_t      sLength = 0;
    if (findValue(sText, kNameKey, &sValue, &sLength)) {
        copyCut(aMsgLog->mXaName, ULX_XA_NAME_SIZE - 1, sValue, sLength);
    } else {
        copyCut(aMsgLog->mXaName, ULX_XA_NAME_SIZE - 1, kNoName, sizeof(kNoName) - 1);
    }
    if (findValue(sText, kLogDirKey, &sValue, &sLength)) {
        copyCut(aMsgLog->mLogDir, ULX_LOG_DIR_SIZE - 1, sValue, sLength);
        return;
    }
    char *sHome = nullptr;
    if (vqpEnvGet("ZEPHALON_HOME", &sHome) == VQP_RC_SUCCESS && sHome != nullptr) {
        (void)vqpSnprintf(aMsgLog->mLogDir, ULX_LOG_DIR_SIZE, "%s%s%s", sHome, "/", "trc");
    } else {
        copyCut(aMsgLog->mLogDir, ULX_LOG_DIR_SIZE - 1, ".", 1);
    }
}

void ulxMsgLogSetXaName(ulxMsgLog *aMsgLog, const char *aName)
{
    const char *sName = aName != nullptr ? aName : kNoName;
    copyCut(aMsgLog->mXaName, ULX_XA_NAME_SIZE - 1, sName, std::strlen(sName));
}

const char *ulxMsgLogGetXaName(ulxMsgLog *aMsgLog) { return aMsgLog->mXaName; }

int32_t ulxMsgLogFormatFileName(ulxMsgLog *aMsgLog, const vqpTimeParts *aTime, char *aBuffer, size_t aBufferSize)
{
    char sDate[32];
    (void)vqpSnprintf(sDate, sizeof(sDate), "%4u%02u%02u.log", (unsigned)aTime->mYear, (unsigned)aTime->mMonth,
                      (unsigned)aTime->mDay);
    const int sNameLength = (int)nameInFileName(aMsgLog->mXaName, sizeof(kFilePrefix) - 1 + std::strlen(sDate));
    return (int32_t)vqpSnprintf(aBuffer, aBufferSize, "%s%s%s%.*s%s", aMsgLog->mLogDir, "/", kFilePrefix, sNameLength,
                                aMsgLog->mXaName, sDate);
}

int32_t ulxMsgLogGetLogFileName(ulxMsgLog *aMsgLog, char *aBuffer, size_t aBufferSize)
{
    vqpTimeValue sNow = {.mSec = 0, .mUsec = 0};
    (void)vqpTimeNow(&sNow);
    vqpTimeParts sParts = {};
    (void)vqpTimeLocal(sNow.mSec, &sParts);
    return ulxMsgLogFormatFileName(aMsgLog, &sParts, aBuffer, aBufferSize);
}

int32_t ulxLogTraceAt(ulxMsgLog *aMsgLog, const vqpTimeParts *aTime, uint64_t aPid, int32_t aRmid,
                      const char *aFunctionName, const char *aCodeName, uint32_t aNativeError, const char *aMessage)
{
    char sFileName[ULX_LOG_FILE_SIZE];
    (void)ulxMsgLogFormatFileName(aMsgLog, aTime, sFileName, sizeof(sFileName));
    vqpStd sFile;
    if (vqpStdOpenAppendPrivate(&sFile, sFileName) != VQP_RC_SUCCESS) {
        return -1;
    }
    (void)vqpFprintf(&sFile, "%02u%02u%02u.%llu.", (unsigned)aTime->mHour, (unsigned)aTime->mMinute,
                     (unsigned)aTime->mSecond, (unsigned long long)aPid);
    (void)vqpFprintf(&sFile, "%d:\n%s     : %s : [ERR-%05X] %s\n\n", aRmid, aFunctionName, aCodeName, aNativeError,
                     aMessage != nullptr ? aMessage : "");
    (void)vqpStdFlush(&sFile);
    (void)vqpStdClose(&sFile);
    return 0;
}

int32_t ulxLogTrace(ulxMsgLog *aMsgLog, int32_t aRmid, const char *aFunctionName, const char *aCodeName,
                    uint32_t aNativeError, const char *aMessage)
{
    uint64_t     sPid = (uint64_t)getpid();
    vqpTimeValue sNow = {.mSec = 0, .mUsec = 0};
    (void)vqpTimeNow(&sNow);
    vqpTimeParts sParts = {};
    (void)vqpTimeLocal(sNow.mSec, &sParts);
    return ulxLogTraceAt(aMsgLog, &sParts, sPid, aRmid, aFunctionName, aCodeName, aNativeError, aMessage);
}
