// Processes: waiting, killing and liveness.

#include "core/vqp/vqp.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/zeph_test_support.h"

namespace {

// argv-style vector over strings that outlive it.
std::vector<char *> argv(const std::vector<std::string> &aArgs)
{
    // The entries point into the strings of aArgs and are not copies, so destroying or changing
    // those strings leaves the vector dangling.
    std::vector<char *> sOut;
    for (const std::string &a : aArgs) {
        sOut.push_back(const_cast<char *>(a.c_str()));
    }
    // exec finds the end of the list by this null pointer; with no arguments the vector still
    // holds that one entry.
    sOut.push_back(nullptr);
    return sOut;
}

// Sets or unsets an environment variable for one test and puts it back.
class EnvGuard {
public:
    EnvGuard(const char *aName, const char *aValue) : mName(aName)
    {
        const char *sOld = getenv(aName);
        // Whether the variable existed is kept apart from its value, so that a variable set to an
        // empty text is put back as empty and not removed.
        mHad = sOld != nullptr;
        if (mHad) {
            // Copied before the change below, because setenv and unsetenv may invalidate the
            // pointer getenv returned.
            mOld = sOld;
        }
        // A null aValue means the variable must be absent during the test.
        if (aValue != nullptr) {
            setenv(aName, aValue, 1);
        } else {
            unsetenv(aName);
        }
    }
    ~EnvGuard()
    {
        if (mHad) {
            setenv(mName.c_str(), mOld.c_str(), 1);
        } else {
            unsetenv(mName.c_str());
        }
    }

private:
    std::string mName;
    std::string mOld;
    bool mHad = false;
};

// Runs aFile with aArgs and standard output into a pipe; returns the result of
// the start, the output and the child's exit status.
struct Started {
    // The -1 values stay when no result was reached: mRc when the pipe could not be made,
    // mExitCode when the start failed or the child did not exit normally.
    vqp_rc_t mRc = -1;
    std::string mOut;
    int mExitCode = -1;
};

// Starts the program with the write end of a pipe as its output, reads until the pipe ends, and
// only then waits. Waiting first could hang: a child with more output than the pipe holds blocks
// in write and never exits.
Started startAndCollect(const char *aFile, const std::vector<std::string> &aArgs,
                        const std::vector<std::string> *aEnv, vqp_bool_t aAppend,
                        vqp_bool_t aSearch)
{
    Started sResult;
    int sPipe[2];
    if (pipe(sPipe) != 0) {
        return sResult;
    }
    vqpFile sOut = {sPipe[1]};
    vqpProcPipeOpt sOpt = {nullptr, &sOut, nullptr};
    std::vector<char *> sArgs = argv(aArgs);
    std::vector<char *> sEnv;
    if (aEnv != nullptr) {
        sEnv = argv(*aEnv);
    }
    vqpProc sProc = {-1};
    sResult.mRc = vqpProcForkExecEnvPipeOpt(&sProc, aFile, sArgs.data(),
                                            aEnv != nullptr ? sEnv.data() : nullptr, aAppend,
                                            aSearch, &sOpt);
    // The parent must drop its own write end, or the read loop below would never see the end of
    // the pipe.
    close(sPipe[1]);
    char sBuf[512];
    ssize_t n;
    while ((n = read(sPipe[0], sBuf, sizeof(sBuf))) > 0) {
        // read adds no terminating zero, so the count it returned sets the length.
        sResult.mOut.append(sBuf, (size_t)n);
    }
    close(sPipe[0]);
    // A failed start leaves no child to wait for; the failure cases below check that it was
    // already reaped.
    if (sResult.mRc == 0) {
        vqpProcStat sStat;
        // WEXITSTATUS means something only after a normal exit, so a child ended by a signal keeps
        // -1.
        if (vqpProcWait(&sProc, &sStat, VQP_TRUE) == 0 && WIFEXITED(sStat.mStatus)) {
            sResult.mExitCode = WEXITSTATUS(sStat.mStatus);
        }
    }
    return sResult;
}

// With WNOHANG, waitpid returns 0 while a child still runs and its id when one has finished; only
// -1 with ECHILD means there is none. A finished child found here is reaped by the check itself.
bool noChildLeft()
{
    return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

// The child never returns into the test code, so the caller has to kill and reap it. A failed fork
// comes back as -1.
pid_t forkSleeper()
{
    pid_t sPid = fork();
    if (sPid == 0) {
        // pause returns after a handled signal, hence the loop.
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
    // The sleeper is still running, so a wait that may not block answers EAGAIN instead of
    // hanging.
    EXPECT_EQ(vqpProcWait(&sProc, &sStat, VQP_FALSE), EAGAIN);

    EXPECT_EQ(vqpProcKill(&sProc), 0);
    // The kill only sends the signal; the blocking wait is what collects the child and makes its
    // id disappear.
    EXPECT_EQ(vqpProcWait(&sProc, &sStat, VQP_TRUE), 0);
    EXPECT_EQ(sStat.mPid, sProc.mPid);
    EXPECT_EQ(sStat.mState, 1);
    EXPECT_TRUE(WIFSIGNALED(sStat.mStatus));
    EXPECT_EQ(WTERMSIG(sStat.mStatus), SIGKILL);

    // Reaped: the id is free again.
    EXPECT_EQ(vqpProcIsAliveByPID(sProc.mPid, &sAlive), 0);
    EXPECT_EQ(sAlive, VQP_FALSE);
    // A status can be collected once; a second wait finds no such child even when it is allowed to
    // block.
    EXPECT_EQ(vqpProcWait(&sProc, &sStat, VQP_TRUE), ECHILD);
}

TEST(VqpProc, ExitStatusOfAnyChild)
{
    pid_t sPid = fork();
    if (sPid == 0) {
        // _exit skips the exit handlers and the stdio buffers the child copied from the test
        // runner, which exit would run and flush a second time.
        _exit(7);
    }
    vqpProcStat sStat;
    // A null process waits for any child, so a child left over from an earlier test could be
    // collected here in place of this one.
    EXPECT_EQ(vqpProcWait(nullptr, &sStat, VQP_TRUE), 0);
    EXPECT_EQ(sStat.mPid, sPid);
    EXPECT_EQ(sStat.mState, 1);
    EXPECT_EQ(WEXITSTATUS(sStat.mStatus), 7);
}

TEST(VqpProc, LivenessOfOthersProcessesAndOfGroups)
{
    vqp_bool_t sAlive = VQP_FALSE;
    // Process 1 normally belongs to root, so an ordinary user may not signal it; it must count as
    // alive all the same.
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
    // The SIGCHLD action holds for the whole process. It is saved here and put back at the end,
    // because other tests collect exit statuses themselves.
    struct sigaction sOld;
    ASSERT_EQ(sigaction(SIGCHLD, nullptr, &sOld), 0);
    ASSERT_EQ(vqpProcNoCldWait(), 0);
    pid_t sPid = fork();
    if (sPid == 0) {
        _exit(0);
    }
    // The handler collects the child; a later wait finds nothing to collect.
    pid_t sGot = 0;
    // Polls at most 200 times with a sleep of up to 10 ms, about 2 seconds in all; sGot takes the
    // child's id once that id is no longer alive.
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

TEST(VqpProc, ForkExecRunsTheProgramWithItsArgumentsAndOutput)
{
    // The list starts after the program name: were "-c" taken as argv[0], the shell would look for
    // a script file. After the command text, sh takes "zero" as $0 and "one two" as $1, its blank
    // intact.
    Started s = startAndCollect("/bin/sh", {"-c", "echo \"$0|$1\"; exit 5", "zero", "one two"},
                                nullptr, VQP_FALSE, VQP_FALSE);
    EXPECT_EQ(s.mRc, 0);
    EXPECT_EQ(s.mOut, "zero|one two\n");
    EXPECT_EQ(s.mExitCode, 5);
}

TEST(VqpProc, ExecFailuresComeBackThroughTheStatusPipe)
{
    zeph::test::TempDir sTemp;
    std::string sPlain = sTemp.write("not-a-program", "just text\n");
    // With no execute bit at all, exec is refused with EACCES even for root.
    chmod(sPlain.c_str(), 0644);
    vqpFile sBad = {987};  // not an open descriptor
    vqpProcPipeOpt sBadOpt = {nullptr, &sBad, nullptr};

    struct Case {
        const char *mName;
        const char *mFile;
        vqp_bool_t mSearch;
        const vqpProcPipeOpt *mOpt;
        vqp_rc_t mRc;
    };
    // In the last case the program exists, so EBADF can come only from setting up the output
    // descriptor, before exec.
    const Case sCases[] = {
        {"missing file", "/no/such/dir/prog", VQP_FALSE, nullptr, ENOENT},
        {"missing along PATH", "zz-no-such-program-zz", VQP_TRUE, nullptr, ENOENT},
        {"not executable", sPlain.c_str(), VQP_FALSE, nullptr, EACCES},
        {"bad descriptor for output", "/bin/true", VQP_FALSE, &sBadOpt, EBADF},
    };
    for (const Case &c : sCases) {
        char *sArgs[] = {nullptr};
        vqpProc sProc = {-1};
        EXPECT_EQ(vqpProcForkExecEnvPipeOpt(&sProc, c.mFile, sArgs, nullptr, VQP_FALSE,
                                            c.mSearch, c.mOpt),
                  c.mRc)
            << c.mName;
        EXPECT_TRUE(noChildLeft()) << c.mName;  // the failed child was reaped
    }
}

TEST(VqpProc, EnvironmentIsReplacedOrAppended)
{
    EnvGuard sHome("ZEPH_PROC_TEST_OUTER", "outer");
    const std::vector<std::string> sEnv = {"ZEPH_PROC_TEST_INNER=inner"};
    const std::vector<std::string> sArgs = {"-c", "echo \"$ZEPH_PROC_TEST_INNER/$ZEPH_PROC_TEST_OUTER\""};

    // The child's shell expands both names, so the output shows the child's own environment:
    // without appending, the outer variable is gone and nothing follows the slash.
    Started sOnly = startAndCollect("/bin/sh", sArgs, &sEnv, VQP_FALSE, VQP_FALSE);
    EXPECT_EQ(sOnly.mRc, 0);
    EXPECT_EQ(sOnly.mOut, "inner/\n");

    Started sBoth = startAndCollect("/bin/sh", sArgs, &sEnv, VQP_TRUE, VQP_FALSE);
    EXPECT_EQ(sBoth.mRc, 0);
    EXPECT_EQ(sBoth.mOut, "inner/outer\n");

    // With an environment the program is found along the caller's PATH.
    Started sSearched = startAndCollect("sh", sArgs, &sEnv, VQP_TRUE, VQP_TRUE);
    EXPECT_EQ(sSearched.mRc, 0);
    EXPECT_EQ(sSearched.mOut, "inner/outer\n");
}

TEST(VqpProc, FindPathWalksPathInOrder)
{
    zeph::test::TempDir sFirst, sSecond;
    sSecond.write("zz-tool", "#!/bin/sh\n");
    // A missing directory and an empty element stand before the two real ones; the walk has to
    // pass over both and go on.
    std::string sPath = "/no/such/dir::" + sFirst.path().string() + ":" + sSecond.path().string();
    EnvGuard sGuard("PATH", sPath.c_str());

    // One list serves all the lookups and is freed after the last look at sFound.
    vqpProcAllocList sList = VQP_PROC_ALLOC_LIST_INITIALIZER;
    const char *sFound = nullptr;
    EXPECT_EQ(vqpProcFindPath("zz-tool", &sFound, &sList, VQP_TRUE), 0);
    ASSERT_NE(sFound, nullptr);
    EXPECT_EQ(std::string(sFound), (sSecond.path() / "zz-tool").string());

    // Now both directories hold the tool, and the earlier one in PATH must win.
    sFirst.write("zz-tool", "#!/bin/sh\n");
    EXPECT_EQ(vqpProcFindPath("zz-tool", &sFound, &sList, VQP_TRUE), 0);
    EXPECT_EQ(std::string(sFound), (sFirst.path() / "zz-tool").string());

    EXPECT_EQ(vqpProcFindPath("zz-absent", &sFound, &sList, VQP_TRUE), ENOENT);
    // Without search, or with a slash in the name, the name is the path.
    EXPECT_EQ(vqpProcFindPath("zz-tool", &sFound, &sList, VQP_FALSE), 0);
    EXPECT_STREQ(sFound, "zz-tool");
    vqpProcAllocListFree(&sList);
    EXPECT_EQ(sList.mHead, nullptr);
}

TEST(VqpProc, FindPathWithoutPathVariable)
{
    EnvGuard sGuard("PATH", nullptr);
    vqpProcAllocList sList = VQP_PROC_ALLOC_LIST_INITIALIZER;
    const char *sFound = nullptr;
    EXPECT_EQ(vqpProcFindPath("sh", &sFound, &sList, VQP_TRUE), EOPNOTSUPP);
    EXPECT_EQ(vqpProcFindPath("./sh", &sFound, &sList, VQP_TRUE), 0);  // PATH never read
    EXPECT_STREQ(sFound, "./sh");
    // The length limit holds without a search too, where the name is taken as the path unchanged.
    const std::string sLong(VQP_PATH_MAX + 10, 'a');
    EXPECT_EQ(vqpProcFindPath(sLong.c_str(), &sFound, &sList, VQP_FALSE), ENAMETOOLONG);
    vqpProcAllocListFree(&sList);
}

TEST(VqpProc, LaunchedDaemonRunsDetached)
{
    zeph::test::TempDir sTemp;
    std::string sMark = (sTemp.path() / "mark").string();
    // The daemon writes its session id (field 6 of its stat line).
    std::string sScript = "cut -d' ' -f6 /proc/$$/stat > " + sMark + ".tmp; mv " + sMark +
                          ".tmp " + sMark;
    // The command name in the stat line is "(sh)", which has no blank, so cutting at blanks does
    // reach field 6.
    std::vector<std::string> sArgs = {"-c", sScript};
    std::vector<char *> sArgv = argv(sArgs);
    vqpProc sProc = {-1};
    ASSERT_EQ(vqpProcLaunchDaemon(&sProc, "sh", sArgv.data(), VQP_TRUE), 0);
    EXPECT_GT(sProc.mPid, 0);
    EXPECT_TRUE(noChildLeft());  // the first child was collected
    // The daemon is no child of this process and cannot be waited for, so its file is polled for
    // about 5 seconds. The script renames the file into place after writing it, so once it exists
    // it is complete.
    for (int i = 0; i < 500 && !std::filesystem::exists(sMark); i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(std::filesystem::exists(sMark));
    std::ifstream sIn(sMark);
    long sSession = 0;
    sIn >> sSession;
    EXPECT_GT(sSession, 0);
    EXPECT_NE(sSession, (long)getsid(0));  // a session of its own

    char *sNone[] = {nullptr};
    EXPECT_EQ(vqpProcLaunchDaemon(&sProc, "/no/such/prog", sNone, VQP_FALSE), ENOENT);
    EXPECT_TRUE(noChildLeft());
}

TEST(VqpProc, SystemReportsTheRawStatus)
{
    vqpProcStat sStat = {-1, -1, -1};
    // The return value tells whether the command could be run; its own exit code 3 arrives only in
    // the status.
    EXPECT_EQ(vqpProcSystem("exit 3", &sStat), 0);
    EXPECT_EQ(sStat.mPid, 0);
    EXPECT_EQ(sStat.mState, 1);
    EXPECT_TRUE(WIFEXITED(sStat.mStatus));
    EXPECT_EQ(WEXITSTATUS(sStat.mStatus), 3);
    // Unlike system, where a null command asks whether a shell is available, this call refuses it.
    EXPECT_EQ(vqpProcSystem(nullptr, &sStat), EINVAL);
}

TEST(VqpProc, DetachConsoleChangesDirectoryMaskAndDescriptors)
{
    zeph::test::TempDir sTemp;
    // getcwd returns a path without symbolic links, so the expected directory must be resolved as
    // well before the two are compared.
    std::string sDir = std::filesystem::canonical(sTemp.path()).string();
    // Directory, mask and descriptors belong to the whole process, so the changes are made in a
    // child and reported through its exit code.
    pid_t sPid = fork();
    if (sPid == 0) {
        // Each check sets its own bit, so several failures show together: 5 is 1 + 4, a wrong
        // directory and a missing one not refused.
        int sCode = 0;
        if (vqpProcDetachConsole(sDir.c_str(), VQP_FALSE) != 0) {
            _exit(10);
        }
        char sCwd[4096];
        if (getcwd(sCwd, sizeof(sCwd)) == nullptr || sDir != sCwd) {
            sCode |= 1;
        }
        // umask returns the previous mask, which the call above must have set to 0.
        if (umask(022) != 0) {
            sCode |= 2;
        }
        if (vqpProcDetachConsole("/no/such/dir", VQP_FALSE) != ENOENT) {
            sCode |= 4;
        }
        // This check comes last because it closes the descriptors, standard output among them;
        // F_GETFD fails on a closed one.
        if (vqpProcDetachConsole(nullptr, VQP_TRUE) != 0 || fcntl(1, F_GETFD) != -1) {
            sCode |= 8;
        }
        _exit(sCode);
    }
    int sStatus = 0;
    ASSERT_EQ(waitpid(sPid, &sStatus, 0), sPid);
    ASSERT_TRUE(WIFEXITED(sStatus));
    EXPECT_EQ(WEXITSTATUS(sStatus), 0);
}

TEST(VqpProc, DaemonizeLeavesAGrandchildInItsOwnSession)
{
    zeph::test::TempDir sTemp;
    std::string sDir = std::filesystem::canonical(sTemp.path()).string();
    // Taken before the fork, so that the daemon carries the runner's session id to compare with
    // its own.
    const pid_t sOurSession = getsid(0);
    // The call ends the process that makes it, so it needs a child; made here directly, it would
    // end the test runner.
    pid_t sPid = fork();
    if (sPid == 0) {
        // Only the daemon comes back from the call; the processes above it end.
        if (vqpProcDaemonize(sDir.c_str(), VQP_FALSE) != 0) {
            _exit(1);
        }
        char sCwd[4096];
        std::string sReport = std::to_string(getsid(0) != sOurSession ? 1 : 0) +
                              std::to_string(getsid(0) == getpid() ? 1 : 0) + " " +
                              std::to_string(umask(0)) + " " +
                              (getcwd(sCwd, sizeof(sCwd)) != nullptr ? sCwd : "?");
        // The relative name also tests the directory change: the report lands in sDir only if the
        // daemon moved there. The rename shows it to the poller only when complete.
        FILE *sOut = fopen("report.tmp", "w");
        if (sOut != nullptr) {
            fputs(sReport.c_str(), sOut);
            fclose(sOut);
            rename("report.tmp", "report");
        }
        _exit(0);
    }
    int sStatus = 0;
    // This collects only the first process; the daemon lives on by itself, hence the polling
    // below.
    ASSERT_EQ(waitpid(sPid, &sStatus, 0), sPid);
    EXPECT_TRUE(WIFEXITED(sStatus) && WEXITSTATUS(sStatus) == 0);
    std::string sReportPath = sDir + "/report";
    for (int i = 0; i < 500 && !std::filesystem::exists(sReportPath); i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream sIn(sReportPath);
    std::string sReport((std::istreambuf_iterator<char>(sIn)), std::istreambuf_iterator<char>());
    // A session of its own but not its leader (it forked twice), mask 0, the directory.
    EXPECT_EQ(sReport, "10 0 " + sDir);
}

// Both calls end their process, so the macros run them in a child and judge how it ended.
// GoogleTest runs suites named with DeathTest before the others, whatever their place in the file.
TEST(VqpProcDeathTest, AbortEndsTheProcessAbnormally)
{
    EXPECT_DEATH(vqpProcAbort(), "");
    EXPECT_EXIT(vqpProcExit(3), ::testing::ExitedWithCode(3), "");
}

}  // namespace
