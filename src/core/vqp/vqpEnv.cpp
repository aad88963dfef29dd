// The process environment behind two spin locks: every reader and writer takes the
// read lock, so readers exclude each other and every writer; writers then also take
// the write lock. Code that calls the platform's environment functions directly
// bypasses both.

#include "core/vqp/vqp.h"

#include <cstdlib>
#include <cstring>

extern char **environ;

namespace {

vqpSpinLock gEnvGetLock = VQP_SPIN_LOCK_INITIALIZER;
vqpSpinLock gEnvSetLock = VQP_SPIN_LOCK_INITIALIZER;

}  // namespace

vqp_rc_t vqpEnvGet(const char *aName, char **aValue)
{
    if (aName == nullptr || aValue == nullptr) {
        return EFAULT;
    }
    vqpSpinLockLock(&gEnvGetLock);
    char *sValue = std::getenv(aName);
    vqpSpinLockUnlock(&gEnvGetLock);
    if (sValue == nullptr) {
        return ENOENT;
    }
    *aValue = sValue;
    return VQP_RC_SUCCESS;
}

vqp_rc_t vqpEnvSet(const char *aName, const char *aValue, int32_t aOverwrite)
{
    if (aName == nullptr || aValue == nullptr) {
        return EFAULT;
    }
    vqpSpinLockLock(&gEnvGetLock);
    vqpSpinLockLock(&gEnvSetLock);
    errno = 0;
    int sRc = setenv(aName, aValue, aOverwrite != 0 ? 1 : 0);
    int sError = errno;
    vqpSpinLockUnlock(&gEnvSetLock);
    vqpSpinLockUnlock(&gEnvGetLock);
    if (sRc != 0) {
        return sError != 0 ? sError : EINVAL;
    }
    return VQP_RC_SUCCESS;
}

vqp_rc_t vqpEnvList(char **aArray, int32_t aCount, int32_t *aTotal)
{
    vqpSpinLockLock(&gEnvGetLock);
    int32_t sTotal = 0;
    for (char **sEntry = environ; sEntry != nullptr && *sEntry != nullptr; sEntry++) {
        if (aArray != nullptr && sTotal < aCount) {
            aArray[sTotal] = *sEntry;
        }
        sTotal++;
    }
    vqpSpinLockUnlock(&gEnvGetLock);
    if (aTotal != nullptr) {
        *aTotal = sTotal;
    }
    return aCount < sTotal ? VQP_RC_TRUNCATED : VQP_RC_SUCCESS;
}
