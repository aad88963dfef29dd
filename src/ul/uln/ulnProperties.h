// Client properties of an environment: the home directory, the default socket files of
// UNIX-domain, IPC and IPCDA links under it, and the IPCDA timing values.
//
// Filled once when an environment is initialised: built-in defaults under
// ZEPHALON_HOME, then the properties file <home>/conf/zephalon.properties through the
// configuration reader, then ZEPHALON_* environment variables over both. A "?" in any
// path value stands for the home directory. The record is embedded in its environment,
// owns its five strings and is read without a lock after initialisation (connections
// copy from it while the environment's mutex is held).
#pragma once

#include "core/vqp/vqp.h"
#include "core/vql/vql.h"

#include <cstdint>

typedef struct ulnProperties {
    vqp_str_t mHomeDir;
    vqp_str_t mConfFilePath;
    vqp_str_t mUnixdomainFilepath;
    vqp_str_t mIpcFilepath;
    vqp_str_t mIPCDAFilepath;
    uint32_t  mIPCDASleepTime;
    uint32_t  mIPCDAExpireCount;
    uint32_t  mIPCDAMessageQTimeout;  // seconds
} ulnProperties;

// Definition ids of the properties file's keys.
#define ULN_PROPERTIES_UNIXDOMAIN_FILEPATH           100
#define ULN_PROPERTIES_IPC_FILEPATH                  101
#define ULN_PROPERTIES_IPCDA_FILEPATH                104
#define ULN_PROPERTIES_IPCDA_CLIENT_SLEEP_TIME       105
#define ULN_PROPERTIES_IPCDA_CLIENT_EXPIRE_COUNT     106
#define ULN_PROPERTIES_IPCDA_CLIENT_MESSAGEQ_TIMEOUT 107

#define ULN_PROPERTIES_DEFAULT_SLEEP_TIME       400
#define ULN_PROPERTIES_DEFAULT_EXPIRE_COUNT     0
#define ULN_PROPERTIES_DEFAULT_MESSAGEQ_TIMEOUT 100

#define ULN_PROPERTIES_CONF_DEF_COUNT 6

// The properties file's keys (and an end row). The reader writes working fields into
// the table it loads with, so each load works on its own copy.
extern const vqlConfDef gUlnPropertiesConfDef[ULN_PROPERTIES_CONF_DEF_COUNT + 1];

void ulnPropertiesCreate(ulnProperties *aProperties);
void ulnPropertiesDestroy(ulnProperties *aProperties);

// The text (aLength bytes) with each "?" replaced by the home directory, into aBuffer
// cut to aCapacity - 1 characters and terminated. -1 without a buffer, properties or
// capacity; an absent or empty text leaves the buffer empty.
int32_t ulnPropertiesExpandValues(ulnProperties *aProperties, char *aBuffer, int32_t aCapacity,
                                  const char *aText, int32_t aLength);
// The same into a growable string; an empty value leaves the string as it was.
void ulnPropertiesExpandValuesStr(ulnProperties *aProperties, vqp_str_t *aTarget, const char *aText,
                                  int32_t aLength);
// Expands the variable's value into aTarget when it is set and not empty.
void ulnPropertiesSetStringAsEnv(ulnProperties *aProperties, vqp_str_t *aTarget, const char *aName);

// Value callbacks of the configuration reader; aUserData is the ulnProperties record.
int32_t ulnPropertiesCallbackString(uint32_t aDepth, vqlConfKey *aKeys, uint32_t aLine, void *aValue,
                                    void *aUserData);
int32_t ulnPropertiesCallbackInt32(uint32_t aDepth, vqlConfKey *aKeys, uint32_t aLine, void *aValue,
                                   void *aUserData);

// The text of a property string ("" when it has none).
const char *ulnPropertiesText(const vqp_str_t *aStr);
