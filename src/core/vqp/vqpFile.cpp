// Files by descriptor: open, read, write, close, copy, whole-file locks and status,
// and the wall clock. Descriptors opened here are closed on exec, and every call
// that is interrupted by a signal is repeated.

#include "core/vqp/vqp.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

namespace {

// The error number of a failed call; a platform that failed without one still fails.
inline vqp_rc_t lastError()
{
    return errno != 0 ? errno : EIO;
}

// Setting O_CLOEXEC in the open call itself leaves no moment in which another thread's fork and
// exec could inherit the descriptor. aMode matters only when aFlags contains O_CREAT.
int openRetrying(const char *aPath, int aFlags, mode_t aMode)
{
    int sFd;
    do {
        sFd = open(aPath, aFlags | O_CLOEXEC, aMode);
    } while (sFd < 0 && errno == EINTR);
    return sFd;
}

// close may change errno, so the value from before is put back for the caller.
void closeKeepingErrno(int aFd)
{
    int sSaved = errno;
    close(aFd);
    errno = sSaved;
}

// Repeats write until everything is out, since one call may take only part. If 4096 of 65536 bytes
// are taken, the next round starts 4096 further on with 61440 left. After an error, part of the
// data may already be written, and the caller is not told how much.
vqp_rc_t writeAll(int aFd, const char *aData, size_t aSize)
{
    while (aSize > 0) {
        ssize_t sWritten = write(aFd, aData, aSize);
        if (sWritten < 0) {
            if (errno == EINTR) {
                continue;
            }
            return lastError();
        }
        aData += sWritten;
        aSize -= static_cast<size_t>(sWritten);
    }
    return VQP_RC_SUCCESS;
}

uint32_t typeOf(mode_t aMode)
{
    // The type is a number within the S_IFMT bits, not a flag of its own: S_IFBLK contains the
    // bits of both S_IFDIR and S_IFCHR. Whole values must be compared, never single bits.
    switch (aMode & S_IFMT) {
    case S_IFREG:
        return VQP_FILE_TYPE_REGULAR;
    case S_IFDIR:
        return VQP_FILE_TYPE_DIRECTORY;
    case S_IFCHR:
        return VQP_FILE_TYPE_CHAR;
    case S_IFBLK:
        return VQP_FILE_TYPE_BLOCK;
    case S_IFIFO:
        return VQP_FILE_TYPE_FIFO;
    case S_IFLNK:
        return VQP_FILE_TYPE_LINK;
    case S_IFSOCK:
        return VQP_FILE_TYPE_SOCKET;
    default:
        return VQP_FILE_TYPE_OTHER;
    }
}

void translateStat(const struct stat &aStat, vqpFileStatInfo *aInfo)
{
    // Keeps only the read, write and execute bits; set-user-ID, set-group-ID and sticky are
    // dropped.
    aInfo->mPermission = aStat.st_mode & 0777;
    aInfo->mType = typeOf(aStat.st_mode);
    aInfo->mFileSize = static_cast<uint64_t>(aStat.st_size);
    // Times are microseconds since the epoch but only to the whole second: 5 becomes 5000000.
    // Widening before the multiplication keeps it in 64 bits.
    aInfo->mAccessTime = static_cast<int64_t>(aStat.st_atime) * 1000000;
    aInfo->mModifyTime = static_cast<int64_t>(aStat.st_mtime) * 1000000;
    aInfo->mChangeTime = static_cast<int64_t>(aStat.st_ctime) * 1000000;
}

// A block device reports size 0; its own size is its count of 512-byte sectors.
vqp_rc_t blockDeviceSize(int aFd, uint64_t *aSize)
{
    // BLKGETSIZE stores an unsigned long, so the variable must have exactly that type. A count of
    // 2048 gives 1048576 bytes.
    unsigned long sSectors = 0;
    if (ioctl(aFd, BLKGETSIZE, &sSectors) != 0) {
        return lastError();
    }
    *aSize = static_cast<uint64_t>(sSectors) * 512;
    return VQP_RC_SUCCESS;
}

// These are POSIX record locks, which belong to the process: they do not keep its own threads
// apart, and closing any descriptor of the file drops them. A write lock needs a descriptor open
// for writing, so a file opened with VQP_FILE_READ cannot be locked this way.
vqp_rc_t lockRange(vqpFile *aFile, int aCommand, short aType)
{
    if (aFile == nullptr) {
        return EFAULT;
    }
    struct flock sLock;
    std::memset(&sLock, 0, sizeof(sLock));
    sLock.l_type = aType;
    sLock.l_whence = SEEK_SET;
    sLock.l_start = 0;
    sLock.l_len = 0;  // to the end of the file, however it grows
    int sRc;
    do {
        // Only the waiting command is repeated after a signal; F_SETLK reports its result at once.
        sRc = fcntl(aFile->mHandle, aCommand, &sLock);
    } while (sRc != 0 && errno == EINTR && aCommand == F_SETLKW);
    return sRc == 0 ? VQP_RC_SUCCESS : lastError();
}

}  // namespace

/* ---- open, read, write, close ---- */

vqp_rc_t vqpFileOpen(vqpFile *aFile, const char *aPath, int32_t aHow, uint32_t aMode)
{
    // aFile is changed only on success, so after a failure it still holds whatever handle it had.
    if (aFile == nullptr) {
        return EFAULT;
    }
    const char *sPath = nullptr;
    vqp_rc_t sRc = vqpPathArgCheck(aPath, &sPath);
    if (sRc != VQP_RC_SUCCESS) {
        return sRc;
    }
    mode_t sMode = static_cast<mode_t>(aMode & 07777);
    int sFd = -1;
    bool sCreated = false;
    errno = 0;
    switch (aHow) {
    case VQP_FILE_READ:
        sFd = openRetrying(sPath, O_RDONLY, 0);
        break;
    case VQP_FILE_APPEND:
        sFd = openRetrying(sPath, O_WRONLY | O_APPEND, 0);
        break;
    case VQP_FILE_CREATE_NEW:
        // O_EXCL makes success proof that this call created the file, which is what allows the
        // fchmod and unlink below.
        sFd = openRetrying(sPath, O_WRONLY | O_CREAT | O_EXCL, sMode);
        sCreated = sFd >= 0;
        break;
    case VQP_FILE_CREATE_TRUNCATE:
        // Only a file made here gets the mode; an existing one keeps its own. The
        // loop covers a file that disappears or appears between the two attempts.
        for (int sAttempt = 0; sAttempt < 8 && sFd < 0; sAttempt++) {
            sFd = openRetrying(sPath, O_WRONLY | O_CREAT | O_EXCL, sMode);
            if (sFd >= 0) {
                sCreated = true;
            } else if (errno == EEXIST) {
                // No O_CREAT here: if the file has vanished since the first attempt, ENOENT sends
                // the loop round to create it again. A dangling symbolic link answers EEXIST and
                // then ENOENT every time, so the limit of eight is what ends that case, with
                // ENOENT.
                sFd = openRetrying(sPath, O_WRONLY | O_TRUNC, 0);
                if (sFd < 0 && errno != ENOENT) {
                    break;
                }
            } else {
                break;
            }
        }
        break;
    default:
        return EINVAL;
    }
    if (sFd < 0) {
        return lastError();
    }
    // The creation mask must not reduce the mode asked for.
    if (sCreated && fchmod(sFd, sMode) != 0) {
        // The error is taken before close and unlink can overwrite errno. The file was created by
        // this call, so removing it costs nobody's data.
        sRc = lastError();
        close(sFd);
        unlink(sPath);
        return sRc;
    }
    aFile->mHandle = sFd;
    return VQP_RC_SUCCESS;
}

// Makes one successful read at most, so fewer bytes than asked is normal. With 30 bytes left and
// 100 asked for, the call succeeds with 30, and the next one returns VQP_RC_END_OF_FILE with 0.
// Asking for 0 bytes never reports the end.
vqp_rc_t vqpFileRead(vqpFile *aFile, void *aBuffer, size_t aSize, size_t *aRead)
{
    if (aFile == nullptr || (aBuffer == nullptr && aSize > 0)) {
        return EFAULT;
    }
    ssize_t sRead;
    do {
        sRead = read(aFile->mHandle, aBuffer, aSize);
    } while (sRead < 0 && errno == EINTR);
    if (aRead != nullptr) {
        *aRead = sRead > 0 ? static_cast<size_t>(sRead) : 0;
    }
    if (sRead < 0) {
        return lastError();
    }
    return sRead == 0 && aSize > 0 ? VQP_RC_END_OF_FILE : VQP_RC_SUCCESS;
}

vqp_rc_t vqpFileWrite(vqpFile *aFile, const void *aData, size_t aSize)
{
    if (aFile == nullptr || (aData == nullptr && aSize > 0)) {
        return EFAULT;
    }
    return writeAll(aFile->mHandle, static_cast<const char *>(aData), aSize);
}

vqp_rc_t vqpFileClose(vqpFile *aFile)
{
    if (aFile == nullptr) {
        return EFAULT;
    }
    int sFd = aFile->mHandle;
    // Cleared before the close, whatever its outcome, so a second vqpFileClose cannot hit a
    // descriptor number that has since been given to another file.
    aFile->mHandle = -1;
    // A close interrupted by a signal has still released the descriptor on this platform.
    if (close(sFd) != 0 && errno != EINTR) {
        return lastError();
    }
    return VQP_RC_SUCCESS;
}

/* ---- copy ---- */

vqp_rc_t vqpFileCopy(const char *aSource, const char *aTarget, vqp_bool_t aOverwrite)
{
    // Both paths are checked before anything is opened, so a bad target path leaves no trace. From
    // the target's opening on, errors are collected in sRc instead of returned, so that every
    // outcome reaches the shared clean-up at the end.
    const char *sSourcePath = nullptr;
    const char *sTargetPath = nullptr;
    vqp_rc_t sRc = vqpPathArgCheck(aSource, &sSourcePath);
    if (sRc == VQP_RC_SUCCESS) {
        sRc = vqpPathArgCheck(aTarget, &sTargetPath);
    }
    if (sRc != VQP_RC_SUCCESS) {
        return sRc;
    }

    int sSource = openRetrying(sSourcePath, O_RDONLY, 0);
    if (sSource < 0) {
        return lastError();
    }
    struct stat sSourceStat;
    if (fstat(sSource, &sSourceStat) != 0) {
        sRc = lastError();
        close(sSource);
        return sRc;
    }

    // The target is emptied only after it is known not to be the source itself, which
    // truncating would destroy before a byte of it was read.
    int sFlags = O_WRONLY | O_CREAT | (aOverwrite == VQP_TRUE ? 0 : O_EXCL);
    // O_TRUNC is left out on purpose, as the emptying waits for the identity check. A new target
    // takes the source's permission bits less the process's creation mask, unlike vqpFileOpen,
    // which undoes the mask.
    int sTarget = openRetrying(sTargetPath, sFlags, sSourceStat.st_mode & 0777);
    if (sTarget < 0) {
        sRc = lastError();
        close(sSource);
        return sRc;
    }
    // Device and inode together identify a file, so the source is recognised even through a hard
    // link or a symbolic link.
    struct stat sTargetStat;
    if (fstat(sTarget, &sTargetStat) != 0) {
        sRc = lastError();
    } else if (sTargetStat.st_dev == sSourceStat.st_dev && sTargetStat.st_ino == sSourceStat.st_ino) {
        sRc = EINVAL;
    } else if (aOverwrite == VQP_TRUE && ftruncate(sTarget, 0) != 0) {
        sRc = lastError();
    }

    static const size_t kChunk = 65536;
    char *sBuffer = nullptr;
    if (sRc == VQP_RC_SUCCESS) {
        sRc = vqpMemAlloc(reinterpret_cast<void **>(&sBuffer), kChunk);
    }
    // Runs until the source ends or sRc holds an error. An interrupted read leaves sRc at success,
    // so continue simply reads again.
    while (sRc == VQP_RC_SUCCESS) {
        ssize_t sRead = read(sSource, sBuffer, kChunk);
        if (sRead < 0) {
            if (errno != EINTR) {
                sRc = lastError();
            }
            continue;
        }
        if (sRead == 0) {
            break;
        }
        sRc = writeAll(sTarget, sBuffer, static_cast<size_t>(sRead));
    }
    vqpMemFree(sBuffer);
    closeKeepingErrno(sSource);
    // An earlier error takes precedence over one from close.
    if (close(sTarget) != 0 && sRc == VQP_RC_SUCCESS && errno != EINTR) {
        sRc = lastError();  // a failed last write can show only here (network file systems)
    }
    return sRc;
}

/* ---- locks ---- */

vqp_rc_t vqpFileLock(vqpFile *aFile)
{
    // Waits until no other process holds a conflicting lock.
    return lockRange(aFile, F_SETLKW, F_WRLCK);
}

vqp_rc_t vqpFileTryLock(vqpFile *aFile)
{
    vqp_rc_t sRc = lockRange(aFile, F_SETLK, F_WRLCK);
    // POSIX allows either number for a lock held elsewhere; callers see only EBUSY.
    return (sRc == EACCES || sRc == EAGAIN) ? EBUSY : sRc;
}

vqp_rc_t vqpFileUnlock(vqpFile *aFile)
{
    return lockRange(aFile, F_SETLKW, F_UNLCK);
}

/* ---- status ---- */

vqp_rc_t vqpFileStat(vqpFile *aFile, vqpFileStatInfo *aInfo)
{
    if (aFile == nullptr || aInfo == nullptr) {
        return EFAULT;
    }
    struct stat sStat;
    if (fstat(aFile->mHandle, &sStat) != 0) {
        return lastError();
    }
    translateStat(sStat, aInfo);
    // The type and times are already filled in here, so a failed size query returns an error with
    // the rest of aInfo set.
    if (aInfo->mType == VQP_FILE_TYPE_BLOCK && aInfo->mFileSize == 0) {
        return blockDeviceSize(aFile->mHandle, &aInfo->mFileSize);
    }
    return VQP_RC_SUCCESS;
}

vqp_rc_t vqpFileStatAtPath(const char *aPath, vqpFileStatInfo *aInfo, vqp_bool_t aFollow)
{
    if (aPath == nullptr || aInfo == nullptr) {
        return EFAULT;
    }
    const char *sPath = nullptr;
    vqp_rc_t sRc = vqpPathArgCheck(aPath, &sPath);
    if (sRc != VQP_RC_SUCCESS) {
        return sRc;
    }
    struct stat sStat;
    // lstat describes a symbolic link itself, so VQP_FILE_TYPE_LINK can come out only when aFollow
    // is not VQP_TRUE.
    int sStatRc = aFollow == VQP_TRUE ? stat(sPath, &sStat) : lstat(sPath, &sStat);
    if (sStatRc != 0) {
        return lastError();
    }
    translateStat(sStat, aInfo);
    if (aInfo->mType == VQP_FILE_TYPE_BLOCK && aInfo->mFileSize == 0) {
        // The size query needs a descriptor, so for a block device the caller also needs read
        // permission, which stat alone does not ask for.
        int sFd = openRetrying(sPath, O_RDONLY, 0);
        if (sFd < 0) {
            return lastError();
        }
        sRc = blockDeviceSize(sFd, &aInfo->mFileSize);
        close(sFd);
    }
    return sRc;
}

/* ---- clock ---- */

vqp_rc_t vqpTimeNow(vqpTimeValue *aTime)
{
    if (aTime == nullptr) {
        return EFAULT;
    }
    struct timeval sNow;
    // This is the settable wall clock: it can jump backwards, so differences between two calls are
    // not reliable durations.
    if (gettimeofday(&sNow, nullptr) != 0) {
        return lastError();
    }
    aTime->mSec = sNow.tv_sec;
    aTime->mUsec = sNow.tv_usec;
    return VQP_RC_SUCCESS;
}

vqp_rc_t vqpTimeLocal(int64_t aSec, vqpTimeParts *aParts)
{
    if (aParts == nullptr) {
        return EFAULT;
    }
    time_t sTime = static_cast<time_t>(aSec);
    struct tm sLocal;
    errno = 0;
    // localtime_r writes to the local structure, so threads do not share a result. It fails when
    // the year does not fit an int.
    if (localtime_r(&sTime, &sLocal) == nullptr) {
        return errno != 0 ? errno : EOVERFLOW;
    }
    // struct tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1. Seconds may
    // reach 60 for a leap second.
    aParts->mYear = sLocal.tm_year + 1900;
    aParts->mMonth = sLocal.tm_mon + 1;
    aParts->mDay = sLocal.tm_mday;
    aParts->mHour = sLocal.tm_hour;
    aParts->mMinute = sLocal.tm_min;
    aParts->mSecond = sLocal.tm_sec;
    return VQP_RC_SUCCESS;
}
