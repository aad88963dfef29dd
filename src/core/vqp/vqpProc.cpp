// Processes: start, wait, kill and liveness.

#include "core/vqp/vqp.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

// Runs programs with fork and exec, passing a failed exec back to the caller as an ordinary return
// code, and offers wait, signal and daemon helpers around that. vqpProcExecEnv builds the argument
// vector, resolves the path and replaces the process image; it returns only on failure, and the
// forking callers send its result through a close-on-exec pipe. The parent reads that pipe: end of
// file means the exec closed it, four bytes carry a status code. Memory needed before the exec
// hangs on a vqpProcAllocList, whose nodes hold a link followed by the caller's bytes, so one call
// releases it when the exec fails.
struct vqpProcAllocNode {
    vqpProcAllocNode *mNext;
    char mData[];
};

// Moves the head on before freeing each node, so the list ends up empty and may be freed again or
// reused. Paths and vectors handed out from it are invalid afterwards.
void vqpProcAllocListFree(vqpProcAllocList *aList)
{
    while (aList->mHead != nullptr) {
        vqpProcAllocNode *sNode = aList->mHead;
        aList->mHead = sNode->mNext;
        vqpMemFree(sNode);
    }
}

static vqp_rc_t vqpProcAllocListAdd(vqpProcAllocList *aList, size_t aSize, void **aBlock)
{
    void *sMem = nullptr;
    // One allocation covers link and payload. With 8-byte pointers, a vector of four entries asks
    // for 8 + 32 = 40 bytes. The list owns the block, so callers must not free it on its own.
    vqp_rc_t sRc = vqpMemAlloc(&sMem, sizeof(vqpProcAllocNode) + aSize);
    if (sRc != VQP_RC_SUCCESS) {
        return sRc;
    }
    vqpProcAllocNode *sNode = (vqpProcAllocNode *)sMem;
    sNode->mNext = aList->mHead;
    aList->mHead = sNode;
    *aBlock = sNode->mData;
    return VQP_RC_SUCCESS;
}

// Yields either the checked name itself, when no search is wanted or the name holds a slash, or a
// joined path stored on aList. In the second case *aPath lives only as long as the list, so the
// list must outlast the exec. A missing PATH gives EOPNOTSUPP, and a search that runs out of
// elements gives ENOENT.
vqp_rc_t vqpProcFindPath(const char *aFile, const char **aPath, vqpProcAllocList *aList,
                         vqp_bool_t aSearchPath)
{
    const char *sFile = nullptr;
    vqp_rc_t sRc = vqpPathArgCheck(aFile, &sFile);
    if (sRc != VQP_RC_SUCCESS) {
        return sRc;
    }
    if (aSearchPath != VQP_TRUE || std::strchr(sFile, '/') != nullptr) {
        *aPath = sFile;
        return VQP_RC_SUCCESS;
    }
    char *sPathVar = nullptr;
    sRc = vqpEnvGet("PATH", &sPathVar);
    if (sRc == ENOENT) {
        return EOPNOTSUPP;
    }
    if (sRc != VQP_RC_SUCCESS) {
        return sRc;
    }
    size_t sNameLen = std::strlen(sFile);
    char sCandidate[VQP_PATH_MAX + 1];
    const char *sElement = sPathVar;
    for (;;) {
        const char *sEnd = std::strchr(sElement, ':');
        size_t sDirLen = sEnd != nullptr ? (size_t)(sEnd - sElement) : std::strlen(sElement);
        // An empty element joins to "/name": the root directory. A candidate
        // too long to hand to the system cannot be the one; it is passed over.
        if (sDirLen + 1 + sNameLen <= VQP_PATH_MAX) {
            // With PATH "/bin:/usr/bin" and the name "ls", the first round has sDirLen 4 and
            // builds "/bin/ls". Copying sNameLen + 1 bytes brings the terminator along, and the
            // extra byte in sCandidate leaves room for it at the maximum length.
            std::memcpy(sCandidate, sElement, sDirLen);
            sCandidate[sDirLen] = '/';
            std::memcpy(sCandidate + sDirLen + 1, sFile, sNameLen + 1);
            vqpFileStatInfo sInfo;
            if (vqpFileStatAtPath(sCandidate, &sInfo, VQP_TRUE) == VQP_RC_SUCCESS) {
                size_t sLen = sDirLen + 1 + sNameLen + 1;
                void *sCopy = nullptr;
                // sCandidate is on this function's stack, so the match must be copied to the list
                // before returning.
                sRc = vqpProcAllocListAdd(aList, sLen, &sCopy);
                if (sRc != VQP_RC_SUCCESS) {
                    return sRc;
                }
                std::memcpy(sCopy, sCandidate, sLen);
                *aPath = (const char *)sCopy;
                return VQP_RC_SUCCESS;
            }
        }
        if (sEnd == nullptr) {
            return ENOENT;
        }
        sElement = sEnd + 1;
    }
}

// A null vector counts as empty, which lets callers omit the arguments altogether.
static size_t vqpProcCountEntries(char *const *aVector)
{
    size_t sCount = 0;
    while (aVector != nullptr && aVector[sCount] != nullptr) {
        sCount++;
    }
    return sCount;
}

// The caller's entries followed by the current environment's, null-terminated.
static vqp_rc_t vqpProcJoinEnv(char *const *aEnv, vqpProcAllocList *aList, char ***aOut)
{
    size_t sOwn = vqpProcCountEntries(aEnv);
    for (;;) {
        int32_t sTotal = 0;
        vqp_rc_t sRc = vqpEnvList(nullptr, 0, &sTotal);
        if (sRc != VQP_RC_SUCCESS && sRc != VQP_RC_TRUNCATED) {
            return sRc;
        }
        void *sBlock = nullptr;
        // The extra slot is for the terminating null. Each retry adds a new block, and the earlier
        // ones stay on the list until the caller frees it.
        sRc = vqpProcAllocListAdd(aList, (sOwn + (size_t)sTotal + 1) * sizeof(char *), &sBlock);
        if (sRc != VQP_RC_SUCCESS) {
            return sRc;
        }
        char **sVector = (char **)sBlock;
        std::memcpy(sVector, aEnv, sOwn * sizeof(char *));
        int32_t sNow = 0;
        sRc = vqpEnvList(sVector + sOwn, sTotal, &sNow);
        if (sRc == VQP_RC_TRUNCATED || sNow > sTotal) {
            continue;  // the environment grew between the count and the copy
        }
        if (sRc != VQP_RC_SUCCESS) {
            return sRc;
        }
        // Terminates at the number actually copied, because the environment may also have shrunk
        // since it was counted.
        sVector[sOwn + (size_t)sNow] = nullptr;
        *aOut = sVector;
        return VQP_RC_SUCCESS;
    }
}

// The caller's aArgs exclude the program name: slot 0 is filled with the path here. A null aEnv
// keeps the current environment, makes aAppendEnv irrelevant and leaves any PATH search to execvp.
// A given aEnv replaces the environment, or is placed ahead of it when aAppendEnv is set.
vqp_rc_t vqpProcExecEnv(const char *aFile, char *const *aArgs, char *const *aEnv,
                        vqp_bool_t aAppendEnv, vqp_bool_t aSearchPath)
{
    vqpProcAllocList sList = VQP_PROC_ALLOC_LIST_INITIALIZER;
    size_t sArgCount = vqpProcCountEntries(aArgs);
    void *sBlock = nullptr;
    // Two slots beyond the arguments: the path in front and the null at the end. Arguments "-l"
    // and "/tmp" need four.
    vqp_rc_t sRc = vqpProcAllocListAdd(&sList, (sArgCount + 2) * sizeof(char *), &sBlock);
    if (sRc != VQP_RC_SUCCESS) {
        return sRc;
    }
    char **sArgv = (char **)sBlock;
    if (sArgCount > 0) {
        std::memcpy(sArgv + 1, aArgs, sArgCount * sizeof(char *));
    }
    sArgv[sArgCount + 1] = nullptr;

    const char *sPath = nullptr;
    if (aEnv != nullptr) {
        sRc = vqpProcFindPath(aFile, &sPath, &sList, aSearchPath);
        char **sEnv = (char **)aEnv;
        if (sRc == VQP_RC_SUCCESS && aAppendEnv == VQP_TRUE) {
            sRc = vqpProcJoinEnv(aEnv, &sList, &sEnv);
        }
        if (sRc == VQP_RC_SUCCESS) {
            sArgv[0] = (char *)sPath;
            execve(sPath, sArgv, sEnv);
            // errno has to be saved before the list is freed, since freeing may change it.
            sRc = errno;
        }
    } else {
        sRc = vqpPathArgCheck(aFile, &sPath);
        if (sRc == VQP_RC_SUCCESS) {
            sArgv[0] = (char *)sPath;
            if (aSearchPath == VQP_TRUE) {
                execvp(sPath, sArgv);
            } else {
                execv(sPath, sArgv);
            }
            sRc = errno;
        }
    }
    vqpProcAllocListFree(&sList);
    return sRc;
}

static void vqpProcWriteStatus(int aFd, vqp_rc_t aRc)
{
    int32_t sValue = aRc;
    ssize_t sDone;
    do {
        sDone = write(aFd, &sValue, sizeof(sValue));
    } while (sDone == -1 && errno == EINTR);
}

// The child's 4-byte status: end of file is a successful exec, a short read
// counts as ESRCH.
static vqp_rc_t vqpProcReadStatus(int aFd)
{
    int32_t sValue = 0;
    size_t sGot = 0;
    while (sGot < sizeof(sValue)) {
        ssize_t sCount = read(aFd, (char *)&sValue + sGot, sizeof(sValue) - sGot);
        if (sCount == -1 && errno == EINTR) {
            continue;
        }
        if (sCount <= 0) {
            break;
        }
        sGot += (size_t)sCount;
    }
    if (sGot == 0) {
        return VQP_RC_SUCCESS;
    }
    return sGot == sizeof(sValue) ? sValue : ESRCH;
}

// Retries when a signal interrupts the wait. Any other error ends the loop, including ECHILD when
// the child has already been collected.
static void vqpProcReap(pid_t aPid)
{
    while (waitpid(aPid, nullptr, 0) == -1 && errno == EINTR) {
    }
}

// Forks with a close-on-exec status pipe from the child back to the parent; a failed
// fork leaves no pipe behind.
static vqp_rc_t vqpProcForkWithStatus(int aPipe[2], pid_t *aPid)
{
    if (pipe2(aPipe, O_CLOEXEC) == -1) {
        return errno;
    }
    *aPid = fork();
    if (*aPid == -1) {
        vqp_rc_t sRc = errno;
        close(aPipe[0]);
        close(aPipe[1]);
        return sRc;
    }
    return VQP_RC_SUCCESS;
}

vqp_rc_t vqpProcForkExecEnvPipeOpt(vqpProc *aProc, const char *aFile, char *const *aArgs,
                                   char *const *aEnv, vqp_bool_t aAppendEnv,
                                   vqp_bool_t aSearchPath, const vqpProcPipeOpt *aPipeOpt)
{
    int sPipe[2];
    pid_t sPid = -1;
    vqp_rc_t sForkRc = vqpProcForkWithStatus(sPipe, &sPid);
    if (sForkRc != VQP_RC_SUCCESS) {
        return sForkRc;
    }
    if (sPid == 0) {
        close(sPipe[0]);
        if (aPipeOpt != nullptr) {
            vqpFile *sStd[3] = {aPipeOpt->mStdin, aPipeOpt->mStdout, aPipeOpt->mStderr};
            for (int i = 0; i < 3; i++) {
                // The descriptor made by dup2 does not inherit close-on-exec, so it survives the
                // exec even if the source handle is closed by it.
                if (sStd[i] != nullptr && dup2(sStd[i]->mHandle, i) == -1) {
                    vqpProcWriteStatus(sPipe[1], errno);
                    _exit(0);
                }
            }
        }
        // Reached only if the exec failed, so a status is written only then. _exit skips the exit
        // handlers and stdio buffers copied from the parent, which would otherwise run or be
        // flushed twice.
        vqpProcWriteStatus(sPipe[1], vqpProcExecEnv(aFile, aArgs, aEnv, aAppendEnv, aSearchPath));
        _exit(0);
    }
    aProc->mPid = sPid;
    // The parent must drop its own write end before reading; while it stays open, the read never
    // sees end of file and blocks.
    close(sPipe[1]);
    vqp_rc_t sRc = vqpProcReadStatus(sPipe[0]);
    close(sPipe[0]);
    if (sRc != VQP_RC_SUCCESS) {
        // A failed start leaves no zombie. After a successful one, the child is left for
        // vqpProcWait to collect.
        vqpProcReap(sPid);
    }
    return sRc;
}

vqp_rc_t vqpProcLaunchDaemon(vqpProc *aProc, const char *aFile, char *const *aArgs,
                             vqp_bool_t aSearchPath)
{
    int sPipeA[2];
    pid_t sFirst = -1;
    vqp_rc_t sForkRc = vqpProcForkWithStatus(sPipeA, &sFirst);
    if (sForkRc != VQP_RC_SUCCESS) {
        return sForkRc;
    }
    if (sFirst == 0) {
        close(sPipeA[0]);
        // The session is created before the second fork, so the program runs in a process that
        // does not lead it and cannot acquire a controlling terminal by opening one.
        if (setsid() == -1 && errno != EPERM) {
            vqpProcWriteStatus(sPipeA[1], errno);
            _exit(0);
        }
        int sPipeB[2];
        pid_t sSecond = -1;
        sForkRc = vqpProcForkWithStatus(sPipeB, &sSecond);
        if (sForkRc != VQP_RC_SUCCESS) {
            vqpProcWriteStatus(sPipeA[1], sForkRc);
            _exit(0);
        }
        if (sSecond == 0) {
            close(sPipeA[1]);
            close(sPipeB[0]);
            vqpProcWriteStatus(sPipeB[1],
                               vqpProcExecEnv(aFile, aArgs, nullptr, VQP_FALSE, aSearchPath));
            _exit(0);
        }
        close(sPipeB[1]);
        vqp_rc_t sRc = vqpProcReadStatus(sPipeB[0]);
        if (sRc != VQP_RC_SUCCESS) {
            vqpProcReap(sSecond);
        }
        // Relays the outcome even on success: a status of 0 arrives as four bytes, and
        // vqpProcReadStatus returns it as that value.
        vqpProcWriteStatus(sPipeA[1], sRc);
        _exit(0);
    }
    close(sPipeA[1]);
    vqp_rc_t sRc = vqpProcReadStatus(sPipeA[0]);
    vqpProcReap(sFirst);
    close(sPipeA[0]);
    if (sRc == VQP_RC_SUCCESS) {
        aProc->mPid = sFirst;
    }
    return sRc;
}

static vqp_rc_t vqpProcCloseAll(void)
{
    uint32_t sLimit = 0;
    vqp_rc_t sRc = vqpSysGetHandleLimit(&sLimit);
    if (sRc != VQP_RC_SUCCESS) {
        return sRc;
    }
    for (uint32_t i = 0; i < sLimit; i++) {
        close((int)i);
    }
    return VQP_RC_SUCCESS;
}

// On success the call returns only in the second child, under a new pid; the calling process exits
// at the first fork.
vqp_rc_t vqpProcDaemonize(const char *aDir, vqp_bool_t aCloseAll)
{
    pid_t sPid = fork();
    if (sPid == -1) {
        return errno;
    }
    if (sPid != 0) {
        _exit(0);
    }
    setsid();
    // When the session leader exits below, the system may send SIGHUP to its foreground group.
    // Ignoring it before the second fork protects the child, which inherits the setting.
    signal(SIGHUP, SIG_IGN);
    sPid = fork();
    if (sPid == -1) {
        return errno;
    }
    if (sPid != 0) {
        _exit(0);
    }
    vqp_rc_t sDirRc = VQP_RC_SUCCESS;
    if (aDir != nullptr) {
        const char *sDir = nullptr;
        sDirRc = vqpPathArgCheck(aDir, &sDir);
        if (sDirRc == VQP_RC_SUCCESS && chdir(sDir) == -1) {
            sDirRc = errno;
        }
    }
    // Applied even when the directory change failed; that error is reported afterwards, and no
    // descriptors are closed in that case.
    umask(0);
    if (sDirRc != VQP_RC_SUCCESS) {
        return sDirRc;
    }
    return aCloseAll == VQP_TRUE ? vqpProcCloseAll() : VQP_RC_SUCCESS;
}

// Unlike vqpProcDaemonize, this neither forks nor starts a session, so the caller keeps its pid. A
// directory error returns before the umask is touched.
vqp_rc_t vqpProcDetachConsole(const char *aDir, vqp_bool_t aCloseAll)
{
    if (aDir != nullptr) {
        const char *sDir = nullptr;
        vqp_rc_t sRc = vqpPathArgCheck(aDir, &sDir);
        if (sRc != VQP_RC_SUCCESS) {
            return sRc;
        }
        if (chdir(sDir) == -1) {
            return errno;
        }
    }
    umask(0);
    if (aCloseAll == VQP_TRUE) {
        uint32_t sLimit = 0;
        vqp_rc_t sRc = vqpSysGetHandleLimit(&sLimit);
        if (sRc != VQP_RC_SUCCESS) {
            return errno != 0 ? errno : sRc;
        }
        for (uint32_t i = 0; i < sLimit; i++) {
            close((int)i);
        }
    }
    return VQP_RC_SUCCESS;
}

vqp_rc_t vqpProcSystem(const char *aCommand, vqpProcStat *aStat)
{
    if (aCommand == nullptr) {
        return VQP_RC_EINVAL;
    }
    int sStatus = system(aCommand);
    if (sStatus == -1) {
        return errno;
    }
    if (aStat != nullptr) {
        aStat->mPid = 0;
        aStat->mState = 1;
        // Holds the raw wait status, not the exit code. On Linux a command ending with "exit 3"
        // stores 768, from which WEXITSTATUS extracts 3.
        aStat->mStatus = sStatus;
    }
    return VQP_RC_SUCCESS;
}

// A null aProc waits for any child. Without aBlock, EAGAIN means that nothing has changed state
// yet. An interrupted wait is not retried: EINTR goes back to the caller.
vqp_rc_t vqpProcWait(vqpProc *aProc, vqpProcStat *aStat, vqp_bool_t aBlock)
{
    pid_t sWanted = aProc != nullptr ? aProc->mPid : (pid_t)-1;
    int sStatus = 0;
    pid_t sPid = waitpid(sWanted, &sStatus, aBlock == VQP_TRUE ? 0 : WNOHANG);
    if (sPid == -1) {
        return errno;
    }
    if (sPid == 0) {
        return EAGAIN;
    }
    if (aStat != nullptr) {
        aStat->mPid = sPid;
        bool sEnded = WIFEXITED(sStatus) || WIFSIGNALED(sStatus);
        aStat->mState = sEnded ? 1 : 0;
        aStat->mStatus = sEnded ? sStatus : 0;
    }
    return VQP_RC_SUCCESS;
}

// SIGKILL only ends the process; a killed child remains a zombie until it is waited for.
vqp_rc_t vqpProcKill(vqpProc *aProc)
{
    return kill(aProc->mPid, SIGKILL) == 0 ? VQP_RC_SUCCESS : errno;
}

vqp_rc_t vqpProcFromPID(vqpProc *aProc, pid_t aPid)
{
    if (aProc == nullptr) {
        return VQP_RC_EINVAL;
    }
    aProc->mPid = aPid;
    return VQP_RC_SUCCESS;
}

vqp_rc_t vqpProcIsAliveByPID(pid_t aPid, vqp_bool_t *aIsAlive)
{
    // A pid of 0 or below names a process group, not one process.
    if (aPid <= 0) {
        return VQP_RC_EINVAL;
    }
    // Signal 0 checks existence and permission without delivering anything. A zombie still counts
    // as alive until it is reaped.
    if (kill(aPid, 0) == 0) {
        *aIsAlive = VQP_TRUE;
        return VQP_RC_SUCCESS;
    }
    switch (errno) {
    case ESRCH:
        *aIsAlive = VQP_FALSE;
        return VQP_RC_SUCCESS;
    case EPERM:
        *aIsAlive = VQP_TRUE;  // it exists but belongs to someone else
        return VQP_RC_SUCCESS;
    default:
        return errno;
    }
}

vqp_rc_t vqpProcIsAlive(vqpProc *aProc, vqp_bool_t *aIsAlive)
{
    return vqpProcIsAliveByPID(aProc->mPid, aIsAlive);
}

static void vqpProcReapChildren(int)
{
    int sSavedErrno = errno;
    // Several exits can merge into one pending SIGCHLD, so the handler loops until no finished
    // child is left. WNOHANG keeps it from blocking while others still run.
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    // The handler may interrupt code that is about to read errno, so the old value is put back.
    errno = sSavedErrno;
}

// Once installed, the handler collects any child that ends, so a later vqpProcWait can find it
// gone and return ECHILD.
vqp_rc_t vqpProcNoCldWait(void)
{
    struct sigaction sAction = {};
    sAction.sa_handler = vqpProcReapChildren;
    sigemptyset(&sAction.sa_mask);
    sAction.sa_flags = SA_RESTART;
    return sigaction(SIGCHLD, &sAction, nullptr) == 0 ? VQP_RC_SUCCESS : errno;
}
