// Processes: waiting, killing and liveness.

#include "core/vqp/vqp.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

pid_t forkSleeper()
{
    pid_t sPid = fork();
    if (sPid == 0) {
        for (;;) {
            pause();
        }
    }
    return sPid;
}

TEST(VqpProc, WaitKillAndLiveness)
{
    vqpProc sProc;
    ASSERT_EQ(vqpProcFromPID(&sProc, forkSleeper()), 0);
    ASSERT_GT(sProc.mPid, 0);
    EXPECT_EQ(vqpProcFromPID(nullptr, 1), EINVAL);

    vqp_bool_t sAlive = VQP_FALSE;
    EXPECT_EQ(vqpProcIsAlive(&sProc, &sAlive), 0);
    EXPECT_EQ(sAlive, VQP_TRUE);

    vqpProcStat sStat = {-7, -7, -7};
    EXPECT_EQ(vqpProcWait(&sProc, &sStat, VQP_FALSE), EAGAIN);

    EXPECT_EQ(vqpProcKill(&sProc), 0);
    EXPECT_EQ(vqpProcWait(&sProc, &sStat, VQP_TRUE), 0);
    EXPECT_EQ(sStat.mPid, sProc.mPid);
    EXPECT_EQ(sStat.mState, 1);
    EXPECT_TRUE(WIFSIGNALED(sStat.mStatus));
    EXPECT_EQ(WTERMSIG(sStat.mStatus), SIGKILL);

    // Reaped: the id is free again.
    EXPECT_EQ(vqpProcIsAliveByPID(sProc.mPid, &sAlive), 0);
    EXPECT_EQ(sAlive, VQP_FALSE);
    EXPECT_EQ(vqpProcWait(&sProc, &sStat, VQP_TRUE), ECHILD);
}

TEST(VqpProc, ExitStatusOfAnyChild)
{
    pid_t sPid = fork();
    if (sPid == 0) {
        _exit(7);
    }
    vqpProcStat sStat;
    EXPECT_EQ(vqpProcWait(nullptr, &sStat, VQP_TRUE), 0);
    EXPECT_EQ(sStat.mPid, sPid);
    EXPECT_EQ(sStat.mState, 1);
    EXPECT_EQ(WEXITSTATUS(sStat.mStatus), 7);
}

TEST(VqpProc, LivenessOfOthersProcessesAndOfGroups)
{
    vqp_bool_t sAlive = VQP_FALSE;
    EXPECT_EQ(vqpProcIsAliveByPID(1, &sAlive), 0);
    EXPECT_EQ(sAlive, VQP_TRUE);
    EXPECT_EQ(vqpProcIsAliveByPID(getpid(), &sAlive), 0);
    EXPECT_EQ(sAlive, VQP_TRUE);
    // 0 and negative ids name process groups; they are no answer about a process.
    EXPECT_EQ(vqpProcIsAliveByPID(0, &sAlive), EINVAL);
    EXPECT_EQ(vqpProcIsAliveByPID(-1, &sAlive), EINVAL);
}

TEST(VqpProc, NoChildWaitReapsFinishedChildren)
{
    struct sigaction sOld;
    ASSERT_EQ(sigaction(SIGCHLD, nullptr, &sOld), 0);
    ASSERT_EQ(vqpProcNoCldWait(), 0);
    pid_t sPid = fork();
    if (sPid == 0) {
        _exit(0);
    }
    // The handler collects the child; a later wait finds nothing to collect.
    pid_t sGot = 0;
    for (int i = 0; i < 200 && sGot == 0; i++) {
        usleep(10000);
        vqp_bool_t sAlive = VQP_TRUE;
        ASSERT_EQ(vqpProcIsAliveByPID(sPid, &sAlive), 0);
        sGot = sAlive == VQP_FALSE ? sPid : 0;
    }
    EXPECT_EQ(sGot, sPid);
    EXPECT_EQ(waitpid(sPid, nullptr, WNOHANG), -1);
    sigaction(SIGCHLD, &sOld, nullptr);
}

TEST(VqpProcDeathTest, AbortEndsTheProcessAbnormally)
{
    EXPECT_DEATH(vqpProcAbort(), "");
    EXPECT_EXIT(vqpProcExit(3), ::testing::ExitedWithCode(3), "");
}

}  // namespace
