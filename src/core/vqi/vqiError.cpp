// The thread's error record, the message sections and the expansion of message formats.

#include "core/vqi/vqi.h"

#include <cerrno>
#include <cstring>

#include "core/vqe/vqe.h"

// One record per thread, zeroed at the thread's first use.
static thread_local vqiErrorMgr sErrMgr;

// Static storage starts zeroed, so a section nobody has registered has a zero count and a null
// table, which vqiSetErrorCodeV reports as not loaded.
vqiErrorSection vqiErrorStorage[VQI_E_SECTION_COUNT];

const uint8_t vqiErrorConversionMatrix[5][5] = {
    {0, 0, 0, 0, 0},
    {1, 0, 0, 0, 0},
    {1, 1, 0, 1, 1},
    {1, 1, 0, 0, 1},
    {1, 1, 0, 0, 0},
};

// Looked up in this order, each row compared over its own placeholder length; the
// third character tells the 'l' and 'v' forms apart.
const vqiTypeInfo gVqiTypeInfo[] = {
    {.mKind = VQI_ARG_CHAR, .mHolder = "%c", .mFormat = "%c", .mHolderLen = 2},
    {.mKind = VQI_ARG_STRING, .mHolder = "%s", .mFormat = "%s", .mHolderLen = 2},
    {.mKind = VQI_ARG_STRLEN, .mHolder = "%.*s", .mFormat = "%.*s", .mHolderLen = 4},
    {.mKind = VQI_ARG_INT, .mHolder = "%d", .mFormat = "%d", .mHolderLen = 2},
    {.mKind = VQI_ARG_UINT, .mHolder = "%u", .mFormat = "%d", .mHolderLen = 2},
    {.mKind = VQI_ARG_LONG, .mHolder = "%ld", .mFormat = "%lld", .mHolderLen = 3},
    {.mKind = VQI_ARG_ULONG, .mHolder = "%lu", .mFormat = "%llu", .mHolderLen = 3},
    {.mKind = VQI_ARG_VLONG, .mHolder = "%vd", .mFormat = "%lld", .mHolderLen = 3},
    {.mKind = VQI_ARG_VULONG, .mHolder = "%vu", .mFormat = "%llu", .mHolderLen = 3},
    {.mKind = VQI_ARG_HEX, .mHolder = "%x", .mFormat = "%x", .mHolderLen = 2},
    {.mKind = VQI_ARG_LHEX, .mHolder = "%lx", .mFormat = "%llx", .mHolderLen = 3},
    {.mKind = VQI_ARG_VHEX, .mHolder = "%vx", .mFormat = "%llx", .mHolderLen = 3},
    {.mKind = VQI_ARG_NONE, .mHolder = nullptr, .mFormat = nullptr, .mHolderLen = 0},
};

// A plain range test does not depend on the locale and accepts negative char values, which isdigit
// does not.
static bool vqiErrorIsDigit(char aChr)
{
    return aChr >= '0' && aChr <= '9';
}

// ---------------------------------------------------------------------------------
// Parsing and rendering of message formats.

int32_t vqiErrorParseFormat(const char *aFormat, vqiErrorFormatInfo *aInfo)
{
    // Besides resetting the counts, this marks every argument kind as unset. The gap check at the
    // end compares with VQI_ARG_NONE and depends on that. After a return of -1 the record may be
    // partly filled and must not be used for fetching or rendering.
    std::memset(aInfo, 0, sizeof(*aInfo));
    if (aFormat == nullptr) {
        return -1;
    }
    int32_t sHighest = -1;
    const char *sPos = aFormat;
    while (*sPos != '\0') {
        // Only '<' directly followed by a digit opens a placeholder, so "a < b" or "<name>" stays
        // literal text. Once one is opened it must be well formed: any flaw refuses the whole
        // format.
        if (sPos[0] != '<' || !vqiErrorIsDigit(sPos[1])) {
            sPos++;
            continue;
        }
        // The argument number: the text up to the first '%', at most 8 characters.
        const char *sPct = nullptr;
        // Stopping at the terminator keeps the scan inside the string. With '%' allowed at offset
        // 8 at the latest, the number can have at most seven characters.
        for (int32_t i = 1; i <= 8 && sPos[i] != '\0'; i++) {
            if (sPos[i] == '%') {
                sPct = sPos + i;
                break;
            }
        }
        if (sPct == nullptr) {
            return -1;
        }
        int32_t sSign = 1;
        uint32_t sNumber = 0;
        // In "<12%s>" the '%' sits at offset 3, so two characters are converted and give 12. The
        // upper limit keeps the number a valid index into mArgKind and into the caller's value
        // array.
        if (vqpCStrToInt32(sPos + 1, (size_t)(sPct - sPos - 1), &sSign, &sNumber, 10, nullptr) != VQP_RC_SUCCESS ||
            sSign < 0 || sNumber >= VQI_ERROR_MAX_ARGS) {
            return -1;
        }
        int32_t sArg = (int32_t)sNumber;
        const vqiTypeInfo *sRow = gVqiTypeInfo;
        while (sRow->mKind != VQI_ARG_NONE &&
               std::strncmp(sPct, sRow->mHolder, (size_t)sRow->mHolderLen) != 0) {
            sRow++;
        }
        // The scan stops at the end row for a conversion that is not in the table, such as "%f".
        // The '>' must follow the conversion at once, because rendering later skips to the next
        // '>' without checking again.
        if (sRow->mKind == VQI_ARG_NONE || sPct[sRow->mHolderLen] != '>') {
            return -1;
        }
        if (aInfo->mHolderCount >= VQI_ERROR_MAX_HOLDERS) {
            return -1;
        }
        // Placeholders are recorded in text order, repeats included, so the renderer can walk them
        // with a simple counter. "<1%s> <0%d> <1%s>" records 1, 0, 1 and needs two arguments.
        aInfo->mHolderArg[aInfo->mHolderCount++] = sArg;
        // Two kinds for one number do not fail the parse. The conflict is flagged and the last
        // kind wins, for fetching as well as for every place where the argument is shown.
        if (aInfo->mArgKind[sArg] != VQI_ARG_NONE && aInfo->mArgKind[sArg] != sRow->mKind) {
            aInfo->mKindConflict = VQP_TRUE;
        }
        aInfo->mArgKind[sArg] = sRow->mKind;
        if (sArg > sHighest) {
            sHighest = sArg;
        }
        // Continues behind the '>'. For "<0%ld>" the '%' is at offset 2 and the conversion is 3
        // long, so parsing resumes at offset 6.
        sPos = sPct + sRow->mHolderLen + 1;
    }
    // A format without placeholders leaves sHighest at -1, which gives zero arguments and still
    // succeeds.
    aInfo->mArgCount = sHighest + 1;
    // The arguments are fetched by number from a variadic list: a number that no
    // placeholder names would leave its type unknown, so such a format is refused.
    for (int32_t i = 0; i < aInfo->mArgCount; i++) {
        // "<0%d> <2%s>" has a highest number of 2, so three arguments are expected, but number 1
        // has no kind and the format is refused.
        if (aInfo->mArgKind[i] == VQI_ARG_NONE) {
            return -1;
        }
    }
    return 0;
}

// Reads the arguments in number order, not in the order the text shows them, since a variadic list
// can only be walked forward. aInfo must come from a successful parse. The list is used up here,
// so the caller must not read from it again without restarting it.
static void vqiErrorFetchArgs(const vqiErrorFormatInfo *aInfo, va_list aArgs, vqiErrorArgValue *aValues)
{
    for (int32_t i = 0; i < aInfo->mArgCount; i++) {
        vqiErrorArgValue *sValue = &aValues[i];
        sValue->mInt = 0;
        sValue->mText = nullptr;
        switch (aInfo->mArgKind[i]) {
        case VQI_ARG_CHAR:
            // A char passed through a variadic call arrives promoted to int, so it has to be read
            // as int and narrowed afterwards.
            sValue->mInt = (char)va_arg(aArgs, int);
            break;
        case VQI_ARG_STRING:
            sValue->mText = va_arg(aArgs, const char *);
            break;
        case VQI_ARG_STRLEN:
            // This kind takes two variadic arguments, the length first and then the text, although
            // it counts as one argument number.
            sValue->mInt = va_arg(aArgs, int);
            sValue->mText = va_arg(aArgs, const char *);
            break;
        case VQI_ARG_INT:
        case VQI_ARG_UINT:
            sValue->mInt = va_arg(aArgs, int32_t);
            break;
        case VQI_ARG_HEX:
            // Reading as unsigned keeps the value from being sign extended in the 64-bit field:
            // 0xFFFFFFFF is stored as 4294967295, not -1.
            sValue->mInt = va_arg(aArgs, uint32_t);
            break;
        default:
            // All remaining kinds are 64 bits wide, signed or not. The unsigned ones get their
            // type back by a cast when they are appended.
            sValue->mInt = va_arg(aArgs, int64_t);
            break;
        }
    }
}

// Characters the value of one argument takes, for the room test before appending.
static int64_t vqiErrorValueRoom(int32_t aKind, const vqiErrorArgValue *aValue)
{
    // A generous fixed bound: a 64-bit number needs at most 20 characters, sign included.
    static const int64_t sNumberRoom = 128;
    const char *sText = aValue->mText != nullptr ? aValue->mText : "(null)";
    switch (aKind) {
    case VQI_ARG_STRING:
        return (int64_t)strnlen(sText, 2147483647);
    case VQI_ARG_STRLEN:
        // In printf formats a negative precision counts as if it were omitted, so the whole text
        // would be printed and its full length has to be reserved.
        if (aValue->mInt < 0) {
            return (int64_t)strnlen(sText, 2147483647);
        }
        // The precision is an upper bound, as the text may end earlier. The estimate can therefore
        // be too high, but never too low.
        return aValue->mInt;
    default:
        return sNumberRoom;
    }
}

// Finds the row by kind instead of by placeholder text. An unknown kind yields the end row, whose
// mFormat is null, so callers should pass kinds that a parse has set.
static const vqiTypeInfo *vqiErrorTypeInfoOf(int32_t aKind)
{
    const vqiTypeInfo *sRow = gVqiTypeInfo;
    while (sRow->mKind != VQI_ARG_NONE && sRow->mKind != aKind) {
        sRow++;
    }
    return sRow;
}

// Appends one value with the table's printf format. Each case casts to the type its format reads,
// because a variadic call converts nothing by itself; "%lld" needs long long even where int64_t is
// a different type.
static void vqiErrorAppendValue(char *aMessage, int32_t aKind, const vqiErrorArgValue *aValue)
{
    const char *sFormat = vqiErrorTypeInfoOf(aKind)->mFormat;
    switch (aKind) {
    case VQI_ARG_CHAR:
        (void)vqiVaAppendFormat(aMessage, VQI_MAX_ERROR_MSG_LEN, sFormat, (int)(char)aValue->mInt);
        break;
    case VQI_ARG_STRING:
        (void)vqiVaAppendFormat(aMessage, VQI_MAX_ERROR_MSG_LEN, sFormat, aValue->mText);
        break;
    case VQI_ARG_STRLEN:
        (void)vqiVaAppendFormat(aMessage, VQI_MAX_ERROR_MSG_LEN, sFormat, (int)aValue->mInt, aValue->mText);
        break;
    case VQI_ARG_INT:
    case VQI_ARG_UINT:
        (void)vqiVaAppendFormat(aMessage, VQI_MAX_ERROR_MSG_LEN, sFormat, (int32_t)aValue->mInt);
        break;
    case VQI_ARG_HEX:
        (void)vqiVaAppendFormat(aMessage, VQI_MAX_ERROR_MSG_LEN, sFormat, (uint32_t)aValue->mInt);
        break;
    case VQI_ARG_LONG:
    case VQI_ARG_VLONG:
        (void)vqiVaAppendFormat(aMessage, VQI_MAX_ERROR_MSG_LEN, sFormat, (long long)aValue->mInt);
        break;
    // Reached by the unsigned 64-bit kinds and the 64-bit hex kinds, whose formats are "%llu" and
    // "%llx".
    default:
        (void)vqiVaAppendFormat(aMessage, VQI_MAX_ERROR_MSG_LEN, sFormat, (unsigned long long)aValue->mInt);
        break;
    }
}

void vqiErrorRenderFormat(char *aMessage, const char *aFormat, const vqiErrorFormatInfo *aInfo,
                          const vqiErrorArgValue *aValues)
{
    // Clearing the full buffer keeps the message terminated after each literal character written
    // below, which is where the next append and the strnlen look for its end. aMessage must hold
    // VQI_ERROR_MSG_SIZE bytes.
    std::memset(aMessage, 0, VQI_ERROR_MSG_SIZE);
    int64_t sLen = 0;
    int32_t sHolder = 0;
    const char *sPos = aFormat;
    while (*sPos != '\0') {
        // Must recognise placeholders by the same test as the parser, or sHolder would drift away
        // from the recorded order.
        if (sPos[0] == '<' && vqiErrorIsDigit(sPos[1]) && sHolder < aInfo->mHolderCount) {
            // The parse vouched for the '>' behind every placeholder.
            const char *sEnd = std::strchr(sPos, '>');
            int32_t sArg = aInfo->mHolderArg[sHolder++];
            // Each placeholder shows its argument as it was fetched, so a number shown
            // with two kinds can never read a value as the wrong type.
            int32_t sKind = aInfo->mArgKind[sArg];
            // A value that may not fit is left out whole instead of being cut, and the text after
            // it is still rendered. A number is therefore dropped once no more than 128 characters
            // remain, even if it is short.
            if (sLen + vqiErrorValueRoom(sKind, &aValues[sArg]) < VQI_MAX_ERROR_MSG_LEN) {
                vqiErrorAppendValue(aMessage, sKind, &aValues[sArg]);
                // The length is measured again because the room figure is only an estimate of what
                // was appended.
                sLen = (int64_t)strnlen(aMessage, VQI_ERROR_MSG_SIZE);
            }
            sPos = sEnd + 1;
            continue;
        }
        // Literal text beyond the buffer is dropped, and the last byte stays zero as the
        // terminator.
        if (sLen < VQI_ERROR_MSG_SIZE - 1) {
            aMessage[sLen++] = *sPos;
        }
        sPos++;
    }
}

// ---------------------------------------------------------------------------------
// The thread's record.

static void vqiErrorCopyFixed(char *aMessage, const char *aText)
{
    // There is no bound here: the text must fit the destination with its terminator. It is meant
    // for the short fixed VQI_MSG texts.
    size_t sLen = std::strlen(aText);
    std::memcpy(aMessage, aText, sLen + 1);
}

// Formats aFormat into aMessage, or leaves a fixed text when the format is invalid.
static void vqiErrorFormat(char *aMessage, const char *aFormat, va_list aArgs)
{
    vqiErrorFormatInfo sInfo;
    if (vqiErrorParseFormat(aFormat, &sInfo) != 0) {
        vqiErrorCopyFixed(aMessage, VQI_MSG_INVALID_FORMAT);
        return;
    }
    vqiErrorArgValue sValues[VQI_ERROR_MAX_ARGS];
    vqiErrorFetchArgs(&sInfo, aArgs, sValues);
    vqiErrorRenderFormat(aMessage, aFormat, &sInfo, sValues);
}

// Fills the calling thread's record from the message table of the code's section. The code and
// errno are stored in every case; if no usable text is found, a fixed message takes its place and
// aArgs is not read. The arguments must match the placeholders in type and number order.
vqiErrorMgr *vqiSetErrorCodeV(uint32_t aErrorCode, va_list aArgs)
{
    // Saved first and restored at the end, so that nothing called in between can change the errno
    // that is recorded or the one the caller sees afterwards.
    int32_t sErrno = errno;
    vqiErrorMgr *sMgr = &sErrMgr;
    sMgr->mErrorCode = aErrorCode;
    sMgr->mSystemErrno = sErrno;

    const vqiErrorSection *sSection = &vqiErrorStorage[VQI_E_SECTION(aErrorCode)];
    uint32_t sIndex = VQI_E_INDEX(aErrorCode);
    if (sSection->mHeader.mErrorMsgCount == 0 || sSection->mErrorMsg == nullptr) {
        vqiErrorCopyFixed(sMgr->mErrorMessage, VQI_MSG_NOT_LOADED);
    } else if (sIndex >= sSection->mHeader.mErrorMsgCount) {
        vqiErrorCopyFixed(sMgr->mErrorMessage, VQI_MSG_OUT_OF_BOUND);
    } else if (sSection->mErrorMsg[sIndex] == nullptr) {
        vqiErrorCopyFixed(sMgr->mErrorMessage, VQI_MSG_NOT_LOADED);
    } else {
        vqiErrorFormat(sMgr->mErrorMessage, sSection->mErrorMsg[sIndex], aArgs);
    }
    errno = sErrno;
    return sMgr;
}

vqiErrorMgr *vqiSetErrorCode(uint32_t aErrorCode, ...)
{
    int32_t sErrno = errno;
    va_list sArgs;
    va_start(sArgs, aErrorCode);
    errno = sErrno;
    vqiErrorMgr *sMgr = vqiSetErrorCodeV(aErrorCode, sArgs);
    va_end(sArgs);
    return sMgr;
}

// Stores a finished text without consulting the sections. It goes through "%s", so percent signs
// and placeholders in it are kept as they are.
vqiErrorMgr *vqiSetErrorCodeAndMsg(uint32_t aErrorCode, const char *aMessage)
{
    int32_t sErrno = errno;
    vqiErrorMgr *sMgr = &sErrMgr;
    sMgr->mErrorCode = aErrorCode;
    sMgr->mSystemErrno = sErrno;
    (void)vqpSnprintf(sMgr->mErrorMessage, VQI_MAX_ERROR_MSG_LEN, "%s", aMessage);
    errno = sErrno;
    return sMgr;
}

// Meant to be chained on the record a vqiSetErrorCode call returns. Only the base name of the path
// is kept, cut to the field size; a null path gives an empty name.
vqiErrorMgr *vqiSetErrorLocation(vqiErrorMgr *aErrMgr, const char *aPath, uint32_t aLine)
{
    aErrMgr->mErrorLine = aLine;
    const char *sBase = aPath != nullptr ? vqiVaBasename(aPath) : "";
    size_t sLen = strnlen(sBase, VQI_ERROR_FILE_SIZE - 1);
    std::memcpy(aErrMgr->mErrorFile, sBase, sLen);
    aErrMgr->mErrorFile[sLen] = '\0';
    aErrMgr->mErrorFile[VQI_ERROR_FILE_SIZE - 1] = '\0';
    return aErrMgr;
}

// The pointer refers to the calling thread's own record. It ends with that thread, and the next
// error set there overwrites its contents.
vqiErrorMgr *vqiGetErrorMgr(void)
{
    return &sErrMgr;
}

uint32_t vqiGetErrorCode(void)
{
    return sErrMgr.mErrorCode;
}

int32_t vqiGetSystemErrno(void)
{
    return sErrMgr.mSystemErrno;
}

uint32_t vqiGetErrorLine(void)
{
    return sErrMgr.mErrorLine;
}

const char *vqiGetErrorFile(void)
{
    return sErrMgr.mErrorFile;
}

// Only the latest error has a text, so any other code gets the fixed not-found message. The
// returned text lives in the thread's record and changes with the next error.
const char *vqiGetErrorMsg(uint32_t aErrorCode)
{
    return aErrorCode == sErrMgr.mErrorCode ? sErrMgr.mErrorMessage : VQI_MSG_NOT_FOUND;
}

// Returns 0 for a match and -1 otherwise, so the result must be compared with 0 and not used as a
// truth value. The action test and the vqiIs functions below follow the same convention.
int32_t vqiFindErrorCode(uint32_t aErrorCode)
{
    return aErrorCode == sErrMgr.mErrorCode ? 0 : -1;
}

// The action is part of the error code itself, so the mask isolates it and no message section
// needs to be loaded.
int32_t vqiFindErrorAction(uint32_t aAction)
{
    return aAction == (sErrMgr.mErrorCode & VQI_E_ACTION_MASK) ? 0 : -1;
}

int32_t vqiIsFatal(void)
{
    return vqiFindErrorAction(VQI_E_ACTION_FATAL);
}

int32_t vqiIsAbort(void)
{
    return vqiFindErrorAction(VQI_E_ACTION_ABORT);
}

int32_t vqiIsIgnore(void)
{
    return vqiFindErrorAction(VQI_E_ACTION_IGNORE);
}

int32_t vqiIsRetry(void)
{
    return vqiFindErrorAction(VQI_E_ACTION_RETRY);
}

int32_t vqiIsRebuild(void)
{
    return vqiFindErrorAction(VQI_E_ACTION_REBUILD);
}

int32_t vqiGetErrorArgCount(uint32_t aErrorCode)
{
    const vqiErrorSection *sSection = &vqiErrorStorage[VQI_E_SECTION(aErrorCode)];
    uint32_t sIndex = VQI_E_INDEX(aErrorCode);
    if (sSection->mErrorMsg == nullptr || sIndex >= sSection->mHeader.mErrorMsgCount ||
        sSection->mErrorMsg[sIndex] == nullptr) {
        return 0;
    }
    int32_t sCount = 0;
    // Counts the opening brackets in the text, so a repeated placeholder counts each time: "<0%s>
    // or <0%s>" gives 2. No parsing takes place here.
    for (const char *sPos = sSection->mErrorMsg[sIndex]; *sPos != '\0'; sPos++) {
        if (*sPos == '<') {
            sCount++;
            const char *sEnd = std::strchr(sPos, '>');
            if (sEnd == nullptr) {
                break;
            }
            // Jumps to the closing bracket, and the loop's increment then steps past it.
            sPos = sEnd;
        }
    }
    return sCount;
}

int32_t vqiClearTSDError(vqiErrorMgr *aIdErr)
{
    VQE_ASSERT(aIdErr != ((void *)0));
    aIdErr->mErrorCode = VQI_E_NO_ERROR;
    aIdErr->mSystemErrno = 0;
    // Resetting the count is enough to discard the debug entries, as later calls write over the
    // old ones from index 0.
    aIdErr->mDebugInfoCount = 0;
    std::memset(aIdErr->mErrorMessage, 0, VQI_MAX_ERROR_MSG_LEN);
    return 0;
}

int32_t vqiClearError(void)
{
    return vqiClearTSDError(&sErrMgr);
}

int32_t vqiSetDebugInfo(const char *aFile, uint32_t aLine, const char *aText)
{
    vqiErrorMgr *sMgr = &sErrMgr;
    // Once the slots are full, further entries are dropped and the earliest ones kept. The caller
    // still gets 0.
    if (sMgr->mDebugInfoCount >= VQI_DEBUG_INFO_COUNT) {
        return 0;
    }
    uint32_t k = sMgr->mDebugInfoCount;
    (void)vqpSnprintf(sMgr->mDebugText[k], VQI_DEBUG_TEXT_SIZE, "vqiSetErrorCode( %s )", aText);
    (void)vqpSnprintf(sMgr->mDebugFile[k], VQI_ERROR_FILE_SIZE, "%s", aFile);
    sMgr->mDebugLine[k] = (int32_t)aLine;
    sMgr->mDebugInfoCount = k + 1;
    return 0;
}

int32_t vqiDump(void)
{
    static const size_t sDumpSize = 1048576;
    char *sBuffer = nullptr;
    vqp_rc_t sRc = vqpMemCalloc((void **)&sBuffer, 1, sDumpSize);
    if (sRc != VQP_RC_SUCCESS) {
        // Without the buffer nothing is printed, and the record is left uncleared.
        return sRc;
    }
    // Printing uses up the error: the thread's record is cleared once it has been written to
    // stderr.
    vqiErrorMgr *sMgr = &sErrMgr;
    (void)vqpSnprintf(sBuffer, sDumpSize, "ERR-%05X (%s:%d)[errno=%d] : %s\n",
                      VQI_E_USER_NUMBER(sMgr->mErrorCode), sMgr->mErrorFile, (int)sMgr->mErrorLine,
                      (int)sMgr->mSystemErrno, sMgr->mErrorMessage);
    (void)vqpFprintf(vqpStdGetStderr(), "%s\n", sBuffer);
    vqpMemFree(sBuffer);
    (void)vqiClearTSDError(sMgr);
    return 0;
}

// ---------------------------------------------------------------------------------
// Message sections.

void vqiErrorReleaseLoaded(uint32_t aSection);  // vqiErrorMsb.cpp

int32_t vqiRegistErrorFromBuffer(uint32_t aSectionCode, uint32_t aVersionID, uint64_t aCount,
                                 const char *const *aErrorMsg)
{
    // The first message stands for the whole table, so a table whose entry 0 is null is refused
    // and the section keeps its present messages.
    if (aErrorMsg == nullptr || aErrorMsg[0] == nullptr) {
        return -1;
    }
    // The section number is the top four bits of the code: 0x30000000 gives 3.
    uint32_t sSection = aSectionCode >> 28;
    // Has to run before the slot is overwritten, while the slot still describes the messages being
    // replaced.
    vqiErrorReleaseLoaded(sSection);
    vqiErrorSection *sSlot = &vqiErrorStorage[sSection];
    sSlot->mHeader.mVersionID = aVersionID;
    sSlot->mHeader.mSection = sSection;
    sSlot->mHeader.mErrorMsgCount = aCount;
    // Only the pointer is stored. The table and its strings stay with the caller and must remain
    // valid while the section is registered, with at least aCount entries.
    sSlot->mErrorMsg = aErrorMsg;
    return 0;
}

// ---------------------------------------------------------------------------------
// Client errors.

void vqiSetClientErrorCode(ulnErrorMgr *aError, const vqiClientErrorFactory *aFactory,
                           uint32_t aErrorCode, va_list aArgs)
{
    aError->mErrorCode = aErrorCode;
    // The table is indexed directly by the index part of the code, so it must have a row for every
    // code passed with it. A null table or a row without text leads to the not-loaded message.
    const vqiClientErrorFactory *sRow = aFactory != nullptr ? &aFactory[VQI_E_INDEX(aErrorCode)] : nullptr;
    if (sRow == nullptr || sRow->mErrorMsg == nullptr) {
        vqiErrorCopyFixed(aError->mErrorMessage, VQI_MSG_NOT_LOADED);
        return;
    }
    vqiErrorFormatInfo sInfo;
    if (vqiErrorParseFormat(sRow->mErrorMsg, &sInfo) != 0) {
        vqiErrorCopyFixed(aError->mErrorMessage, VQI_MSG_INVALID_FORMAT);
        return;
    }
    vqiErrorArgValue sValues[VQI_ERROR_MAX_ARGS];
    vqiErrorFetchArgs(&sInfo, aArgs, sValues);
    vqiErrorRenderFormat(aError->mErrorMessage, sRow->mErrorMsg, &sInfo, sValues);
    if (sRow->mErrorState != nullptr) {
        // Copies at most five characters and a terminator, so mErrorState needs room for six
        // bytes.
        size_t sLen = strnlen(sRow->mErrorState, 5);
        std::memcpy(aError->mErrorState, sRow->mErrorState, sLen);
        aError->mErrorState[sLen] = '\0';
    }
}
