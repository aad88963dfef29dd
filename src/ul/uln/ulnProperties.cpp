// Client properties: defaults under the home directory, the properties file, then the
// environment.
#include "ul/uln/ulnProperties.h"

#include <cstring>

// Builds one record of client settings from three sources applied in turn, so that a later source
// overwrites an earlier one. ulnPropertiesCreate sets defaults and home-based paths, then passes
// the record as user data to the configuration reader, whose two callbacks store values by key id,
// and finally applies the environment. Path values from the file and the environment go through
// the same expansion of "?", which reads mHomeDir; the home directory therefore has to be in place
// before any of them is handled. ulnPropertiesDestroy releases the strings.
#define ULN_PROPERTIES_STR_STEP 128

// Every field spelled out: the reader's table has no zero-initialised members.
#define ULN_PROPERTIES_ROW(aName, aId, aType, aDefault, aMin, aMax, aString, aCallback)                       \
    {.mName = (aName), .mReserved = nullptr, .mChildren = nullptr, .mID = (aId), .mMaxValueCount = 1,          \
     .mType = (aType), .mDefaultBoolean = 0, .mDefaultSInt = 0, .mDefaultUInt = (aDefault), .mDefaultSLong = 0, \
     .mDefaultULong = 0, .mDefaultString = (aString), .mMinSInt = 0, .mMinUInt = (aMin), .mMinSLong = 0,       \
     .mMinULong = 0, .mMaxSInt = 0, .mMaxUInt = (aMax), .mMaxSLong = 0, .mMaxULong = 0,                       \
     .mCallback = (aCallback), .mLineSeen = 0}

// A row's type and callback belong together: ulnPropertiesCallbackString reads the value as a
// vqp_str_t, ulnPropertiesCallbackInt32 as a uint32_t. A new key also needs an id, a higher
// ULN_PROPERTIES_CONF_DEF_COUNT and a case in its callback, because both callbacks ignore ids they
// don't list.
const vqlConfDef gUlnPropertiesConfDef[ULN_PROPERTIES_CONF_DEF_COUNT + 1] = {
    ULN_PROPERTIES_ROW("UNIXDOMAIN_FILEPATH", ULN_PROPERTIES_UNIXDOMAIN_FILEPATH, VQL_CONF_TYPE_STRING, 0, 0, 0,
                       "", ulnPropertiesCallbackString),
    ULN_PROPERTIES_ROW("IPC_FILEPATH", ULN_PROPERTIES_IPC_FILEPATH, VQL_CONF_TYPE_STRING, 0, 0, 0, "",
                       ulnPropertiesCallbackString),
    ULN_PROPERTIES_ROW("IPCDA_FILEPATH", ULN_PROPERTIES_IPCDA_FILEPATH, VQL_CONF_TYPE_STRING, 0, 0, 0, "",
                       ulnPropertiesCallbackString),
    ULN_PROPERTIES_ROW("IPCDA_CLIENT_SLEEP_TIME", ULN_PROPERTIES_IPCDA_CLIENT_SLEEP_TIME, VQL_CONF_TYPE_UINT,
                       ULN_PROPERTIES_DEFAULT_SLEEP_TIME, 0, 1000, nullptr, ulnPropertiesCallbackInt32),
    ULN_PROPERTIES_ROW("IPCDA_CLIENT_EXPIRE_COUNT", ULN_PROPERTIES_IPCDA_CLIENT_EXPIRE_COUNT, VQL_CONF_TYPE_UINT,
                       ULN_PROPERTIES_DEFAULT_EXPIRE_COUNT, 0, 1000000, nullptr, ulnPropertiesCallbackInt32),
    ULN_PROPERTIES_ROW("IPCDA_CLIENT_MESSAGEQ_TIMEOUT", ULN_PROPERTIES_IPCDA_CLIENT_MESSAGEQ_TIMEOUT,
                       VQL_CONF_TYPE_UINT, ULN_PROPERTIES_DEFAULT_MESSAGEQ_TIMEOUT, 1, 65535, nullptr,
                       ulnPropertiesCallbackInt32),
    ULN_PROPERTIES_ROW(nullptr, 0, VQL_CONF_TYPE_NONE, 0, 0, 0, nullptr, nullptr),
};

namespace {

// Overwrites the descriptor without releasing anything, so a string that already owns memory has
// to go through strFree instead.
void strInit(vqp_str_t *aStr)
{
    *aStr = VQP_STR_INIT_HEAP(ULN_PROPERTIES_STR_STEP, 0);
}

void strFree(vqp_str_t *aStr)
{
    // Memory is released only for a positive mSize; the re-initialisation below then drops the
    // pointer to the freed block.
    if (aStr->mSize > 0) {
        vqpMemFree(aStr->mString);
    }
    strInit(aStr);
}

size_t strLength(const vqp_str_t *aStr)
{
    if (aStr->mString == nullptr) {
        return 0;
    }
    // A negative mLength means the length isn't recorded, so the text is measured up to its
    // terminator.
    return aStr->mLength >= 0 ? static_cast<size_t>(aStr->mLength) : std::strlen(aStr->mString);
}

// Appends aText with every "?" replaced by the home directory. A fixed target keeps
// what fits; the rest is dropped.
void appendExpanded(const ulnProperties *aProperties, vqp_str_t *aTarget, const char *aText, size_t aLength)
{
    // With home "/opt/z", the text "?/trc/a" first appends an empty run, then "/opt/z", and the
    // tail after the loop adds "/trc/a", giving "/opt/z/trc/a". An empty home simply removes the
    // "?".
    const char *sHome = ulnPropertiesText(&aProperties->mHomeDir);
    size_t sHomeLength = strLength(&aProperties->mHomeDir);
    size_t sRunStart = 0;
    for (size_t i = 0; i < aLength; i++) {
        if (aText[i] == '?') {
            (void)vqpStrCatBuffer(aTarget, aText + sRunStart, i - sRunStart);
            (void)vqpStrCatBuffer(aTarget, sHome, sHomeLength);
            // The next run starts after the "?", so the mark itself is never copied.
            sRunStart = i + 1;
        }
    }
    (void)vqpStrCatBuffer(aTarget, aText + sRunStart, aLength - sRunStart);
}

// Joins home, "/", aDir, "/", aFile.
void setHomePath(ulnProperties *aProperties, vqp_str_t *aTarget, const char *aDir, const char *aFile)
{
    (void)vqpStrCpyFormat(aTarget, "%s%s%s%s%s", ulnPropertiesText(&aProperties->mHomeDir), "/", aDir, "/", aFile);
}

// A decimal number from the environment as the standard library reads its leading
// digits; a negative value is 0, an empty or absent one changes nothing.
void setNumberAsEnv(uint32_t *aTarget, const char *aName)
{
    char *sValue = nullptr;
    if (vqpEnvGet(aName, &sValue) != VQP_RC_SUCCESS || sValue == nullptr || sValue[0] == 0) {
        return;
    }
    const char *sText = sValue;
    // The standard library's number readers skip leading white space, so it is stepped over here
    // before the digits are parsed.
    while (vqpCharClassOf(*sText) & VQP_CHAR_CLASS_SPACE) {
        sText++;
    }
    int32_t sSign = 1;
    uint64_t sMagnitude = 0;
    (void)vqpCStrToInt64(sText, VQP_PATH_MAX, &sSign, &sMagnitude, 10, nullptr);
    // The parser returns sign and magnitude separately, and they are fitted into 32 unsigned bits
    // here: "-5" stores 0, and "5000000000" stores 4294967295 rather than a wrapped value.
    if (sSign < 0 || sMagnitude == 0) {
        *aTarget = 0;
    } else {
        *aTarget = sMagnitude > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sMagnitude);
    }
}

}  // namespace

const char *ulnPropertiesText(const vqp_str_t *aStr)
{
    // The result points into the string itself, so it must not be kept across a change or release
    // of that string.
    return aStr->mString != nullptr ? aStr->mString : "";
}

void ulnPropertiesExpandValuesStr(ulnProperties *aProperties, vqp_str_t *aTarget, const char *aText,
                                  int32_t aLength)
{
    // This test has to come before the target is cleared; otherwise an empty value would wipe the
    // path set by an earlier source.
    if (aText == nullptr || aLength <= 0) {
        return;
    }
    (void)vqpStrCpyBuffer(aTarget, "", 0);
    // The target has been emptied by now, so neither aText nor the home directory's text may lie
    // in aTarget.
    appendExpanded(aProperties, aTarget, aText, static_cast<size_t>(aLength));
}

int32_t ulnPropertiesExpandValues(ulnProperties *aProperties, char *aBuffer, int32_t aCapacity,
                                  const char *aText, int32_t aLength)
{
    if (aProperties == nullptr || aBuffer == nullptr || aCapacity <= 0) {
        return -1;
    }
    // Terminated before the text is looked at, so the early return below still hands back a valid
    // empty string.
    aBuffer[0] = 0;
    if (aText == nullptr || aLength <= 0) {
        return 0;
    }
    // A fixed string over the caller's buffer cuts at aCapacity - 1 and stays terminated.
    vqp_str_t sTarget = {0, -aCapacity - 1, 0, aBuffer};
    appendExpanded(aProperties, &sTarget, aText, static_cast<size_t>(aLength));
    return 0;
}

void ulnPropertiesSetStringAsEnv(ulnProperties *aProperties, vqp_str_t *aTarget, const char *aName)
{
    char *sValue = nullptr;
    if (vqpEnvGet(aName, &sValue) != VQP_RC_SUCCESS || sValue == nullptr || sValue[0] == 0) {
        return;
    }
    // The measurement is capped at INT32_MAX, which keeps the narrowing cast from turning
    // negative.
    ulnPropertiesExpandValuesStr(aProperties, aTarget, sValue, static_cast<int32_t>(vqpCStrLen(sValue, INT32_MAX)));
}

int32_t ulnPropertiesCallbackString(uint32_t aDepth, vqlConfKey *aKeys, uint32_t /*aLine*/, void *aValue,
                                    void *aUserData)
{
    ulnProperties *sProperties = static_cast<ulnProperties *>(aUserData);
    vqp_str_t *sValue = static_cast<vqp_str_t *>(aValue);
    // The depth test protects the aKeys[aDepth - 1] lookup below, which would read before the
    // array at depth 0. A missing value leaves the path already in the record.
    if (aDepth == 0 || sValue == nullptr || sValue->mString == nullptr) {
        return 0;
    }
    vqp_str_t *sTarget = nullptr;
    switch (aKeys[aDepth - 1].mID) {
    case ULN_PROPERTIES_UNIXDOMAIN_FILEPATH:
        sTarget = &sProperties->mUnixdomainFilepath;
        break;
    case ULN_PROPERTIES_IPC_FILEPATH:
        sTarget = &sProperties->mIpcFilepath;
        break;
    case ULN_PROPERTIES_IPCDA_FILEPATH:
        sTarget = &sProperties->mIPCDAFilepath;
        break;
    default:
        return 0;
    }
    // The expansion takes a signed 32-bit length, so a longer value is cut to INT32_MAX instead of
    // overflowing in the cast.
    size_t sLength = strLength(sValue);
    ulnPropertiesExpandValuesStr(sProperties, sTarget, sValue->mString,
                                 sLength > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sLength));
    return 0;
}

int32_t ulnPropertiesCallbackInt32(uint32_t aDepth, vqlConfKey *aKeys, uint32_t /*aLine*/, void *aValue,
                                   void *aUserData)
{
    ulnProperties *sProperties = static_cast<ulnProperties *>(aUserData);
    if (aDepth == 0 || aValue == nullptr) {
        return 0;
    }
    // Stored as received: limits for these numbers appear only in the table's rows, not in this
    // callback.
    uint32_t sValue = *static_cast<uint32_t *>(aValue);
    switch (aKeys[aDepth - 1].mID) {
    case ULN_PROPERTIES_IPCDA_CLIENT_SLEEP_TIME:
        sProperties->mIPCDASleepTime = sValue;
        break;
    case ULN_PROPERTIES_IPCDA_CLIENT_EXPIRE_COUNT:
        sProperties->mIPCDAExpireCount = sValue;
        break;
    case ULN_PROPERTIES_IPCDA_CLIENT_MESSAGEQ_TIMEOUT:
        sProperties->mIPCDAMessageQTimeout = sValue;
        break;
    default:
        break;
    }
    return 0;
}

// Expects a fresh or destroyed record, since the strings are initialised without freeing what they
// held.
void ulnPropertiesCreate(ulnProperties *aProperties)
{
    // All five strings are initialised before anything can be skipped, so ulnPropertiesDestroy
    // works on the record even when ZEPHALON_HOME is absent.
    strInit(&aProperties->mHomeDir);
    strInit(&aProperties->mConfFilePath);
    strInit(&aProperties->mUnixdomainFilepath);
    strInit(&aProperties->mIpcFilepath);
    strInit(&aProperties->mIPCDAFilepath);
    // Also the values without a home directory, so that IPCDA links have sane timing.
    aProperties->mIPCDASleepTime = ULN_PROPERTIES_DEFAULT_SLEEP_TIME;
    aProperties->mIPCDAExpireCount = ULN_PROPERTIES_DEFAULT_EXPIRE_COUNT;
    aProperties->mIPCDAMessageQTimeout = ULN_PROPERTIES_DEFAULT_MESSAGEQ_TIMEOUT;

    char *sHome = nullptr;
    if (vqpEnvGet("ZEPHALON_HOME", &sHome) == VQP_RC_SUCCESS && sHome != nullptr) {
        // A variable that is set but empty skips only the derived paths; the configuration load
        // below still runs, with mConfFilePath as initialised.
        if (sHome[0] != 0) {
            (void)vqpStrCpyBuffer(&aProperties->mHomeDir, sHome, vqpCStrLen(sHome, INT32_MAX));
            // setHomePath reads mHomeDir, so these calls must follow the copy above. Home "/opt/z"
            // gives "/opt/z/conf/zephalon.properties" here and "/opt/z/trc/cm-unix" for the next
            // path.
            setHomePath(aProperties, &aProperties->mConfFilePath, "conf", "zephalon.properties");
            setHomePath(aProperties, &aProperties->mUnixdomainFilepath, "trc", "cm-unix");
            setHomePath(aProperties, &aProperties->mIpcFilepath, "trc", "cm-ipc");
            setHomePath(aProperties, &aProperties->mIPCDAFilepath, "trc", "cm-ipcda");
        }
        vqlConfDef sDefs[ULN_PROPERTIES_CONF_DEF_COUNT + 1];
        std::memcpy(sDefs, gUlnPropertiesConfDef, sizeof(sDefs));
        // A missing or unreadable file keeps the defaults.
        (void)vqlConfLoad(&aProperties->mConfFilePath, sDefs, nullptr, nullptr, nullptr, aProperties);
    }

    // These calls must stay after the load, or values from the file would replace those of the
    // environment. They also run without ZEPHALON_HOME, in which case "?/s" becomes "/s".
    ulnPropertiesSetStringAsEnv(aProperties, &aProperties->mUnixdomainFilepath, "ZEPHALON_UNIXDOMAIN_FILEPATH");
    ulnPropertiesSetStringAsEnv(aProperties, &aProperties->mIpcFilepath, "ZEPHALON_IPC_FILEPATH");
    ulnPropertiesSetStringAsEnv(aProperties, &aProperties->mIPCDAFilepath, "ZEPHALON_IPCDA_FILEPATH");
    setNumberAsEnv(&aProperties->mIPCDAExpireCount, "ZEPHALON_IPCDA_CLIENT_EXPIRE_COUNT");
    setNumberAsEnv(&aProperties->mIPCDASleepTime, "ZEPHALON_IPCDA_CLIENT_SLEEP_TIME");
    setNumberAsEnv(&aProperties->mIPCDAMessageQTimeout, "ZEPHALON_IPCDA_CLIENT_MESSAGEQ_TIMEOUT");
}

// Each string is left re-initialised, so the record can be passed to ulnPropertiesCreate again;
// the numeric settings keep their last values.
void ulnPropertiesDestroy(ulnProperties *aProperties)
{
    strFree(&aProperties->mHomeDir);
    strFree(&aProperties->mConfFilePath);
    strFree(&aProperties->mUnixdomainFilepath);
    strFree(&aProperties->mIpcFilepath);
    strFree(&aProperties->mIPCDAFilepath);
}
