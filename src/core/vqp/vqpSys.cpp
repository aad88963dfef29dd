// System queries: CPUs, page and block size, open-file limit, host and user
// name, CPU times.

#include "core/vqp/vqp.h"

#include <pwd.h>
#include <sys/resource.h>
#include <sys/times.h>
#include <unistd.h>

#include <cstring>
#include <vector>

// Answers questions about the machine, the process and its user by asking the C library afresh on
// each call; nothing is cached and the functions share no state. Results leave through a caller's
// pointer, refused with EFAULT when null, while the return value carries success, an errno value
// or VQP_RC_EINVAL. Where a system call can return -1 without having failed, errno is cleared
// first and decides between the two.
vqp_rc_t vqpSysGetCPUCount(uint32_t *aCount)
{
    if (aCount == nullptr) {
        return EFAULT;
    }
    errno = 0;
    long sCount = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf also returns -1 with errno untouched when it has no definite answer; that case falls
    // through and is reported as 1 CPU.
    if (sCount < 0 && errno != 0) {
        return errno;
    }
    *aCount = sCount < 1 ? 1 : static_cast<uint32_t>(sCount);
    return VQP_RC_SUCCESS;
}

vqp_rc_t vqpSysGetPageSize(size_t *aSize)
{
    if (aSize == nullptr) {
        return EFAULT;
    }
    errno = 0;
    long sSize = sysconf(_SC_PAGESIZE);
    if (sSize <= 0) {
        return errno != 0 ? errno : VQP_RC_EINVAL;
    }
    *aSize = static_cast<size_t>(sSize);
    return VQP_RC_SUCCESS;
}

vqp_rc_t vqpSysGetBlockSize(size_t *aSize)
{
    if (aSize == nullptr) {
        return EFAULT;
    }
    *aSize = 512;
    return VQP_RC_SUCCESS;
}

vqp_rc_t vqpSysGetHandleLimit(uint32_t *aLimit)
{
    if (aLimit == nullptr) {
        return EFAULT;
    }
    struct rlimit sLimit;
    errno = 0;
    // Only the soft limit is reported. A value too wide for 32 bits, RLIM_INFINITY included,
    // becomes UINT32_MAX.
    if (getrlimit(RLIMIT_NOFILE, &sLimit) != 0) {
        *aLimit = 0;
        return errno;
    }
    *aLimit = sLimit.rlim_cur > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sLimit.rlim_cur);
    return VQP_RC_SUCCESS;
}

vqp_rc_t vqpSysSetHandleLimit(uint32_t aLimit)
{
    struct rlimit sLimit;
    // Both limits are read first so that the hard one goes back unchanged. A request above the
    // hard limit makes setrlimit fail.
    if (getrlimit(RLIMIT_NOFILE, &sLimit) != 0) {
        return errno;
    }
    sLimit.rlim_cur = aLimit;
    return setrlimit(RLIMIT_NOFILE, &sLimit) != 0 ? errno : VQP_RC_SUCCESS;
}

vqp_rc_t vqpSysGetHostName(char *aBuffer, size_t aSize)
{
    if (aBuffer == nullptr) {
        return EFAULT;
    }
    return gethostname(aBuffer, aSize) != 0 ? errno : VQP_RC_SUCCESS;
}

vqp_rc_t vqpSysGetUserName(char *aBuffer, size_t aSize)
{
    if (aBuffer == nullptr) {
        return EFAULT;
    }
    long sHint = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> sScratch(sHint > 0 ? static_cast<size_t>(sHint) : 1024);
    struct passwd sEntry;
    struct passwd *sFound = nullptr;
    int sRc;
    // getpwuid_r returns its error code directly instead of through errno. ERANGE means the
    // scratch buffer is too small, so it doubles until the entry fits.
    while ((sRc = getpwuid_r(getuid(), &sEntry, sScratch.data(), sScratch.size(), &sFound)) == ERANGE) {
        sScratch.resize(sScratch.size() * 2);
    }
    if (sRc != 0) {
        return sRc;
    }
    if (sFound == nullptr) {
        return ENOENT;  // no account entry for the user
    }
    // pw_name points into sScratch, so the name must be copied out before this function returns.
    return vqpSnprintf(aBuffer, aSize, "%s", sFound->pw_name);
}

vqp_rc_t vqpSysGetCPUTimes(vqpCPUTimes *aTimes)
{
    if (aTimes == nullptr) {
        return EFAULT;
    }
    struct tms sTimes;
    errno = 0;
    if (times(&sTimes) == static_cast<clock_t>(-1) && errno != 0) {
        return errno;
    }
    long sRate = sysconf(_SC_CLK_TCK);
    if (sRate <= 0) {
        return VQP_RC_EINVAL;
    }
    // Exact integer arithmetic: a single-precision product would lose the low
    // digits of any time above a few seconds.
    auto sToUsec = [sRate](clock_t aTicks) {
        uint64_t sTicks = aTicks < 0 ? 0 : static_cast<uint64_t>(aTicks);
        uint64_t sRateU = static_cast<uint64_t>(sRate);
        // Whole seconds and the remainder are scaled separately, which keeps the products small.
        // With 100 ticks a second, 12345 ticks give 123 * 1000000 + 45 * 1000000 / 100 =
        // 123450000.
        return sTicks / sRateU * 1000000 + sTicks % sRateU * 1000000 / sRateU;
    };
    aTimes->mUserUsec = sToUsec(sTimes.tms_utime);
    aTimes->mSystemUsec = sToUsec(sTimes.tms_stime);
    return VQP_RC_SUCCESS;
}
