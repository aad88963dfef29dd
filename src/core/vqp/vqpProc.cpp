// Processes: start, wait, kill and liveness.

#include "core/vqp/vqp.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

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

vqp_rc_t vqpProcKill(vqpProc *aProc)
{
    return kill(aProc->mPid, SIGKILL) == 0 ? VQP_RC_SUCCESS : errno;
}

void vqpProcExit(int32_t aStatus)
{
    std::exit(aStatus);
}

void vqpProcAbort(void)
{
    std::abort();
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
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    errno = sSavedErrno;
}

vqp_rc_t vqpProcNoCldWait(void)
{
    struct sigaction sAction = {};
    sAction.sa_handler = vqpProcReapChildren;
    sigemptyset(&sAction.sa_mask);
    sAction.sa_flags = SA_RESTART;
    return sigaction(SIGCHLD, &sAction, nullptr) == 0 ? VQP_RC_SUCCESS : errno;
}
