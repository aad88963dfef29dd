// Small fixtures shared by the tests: a temporary directory that cleans up after
// itself, a way to run a built program as a user would and see what it did, child
// processes that end with the test program (one that holds something until it is
// killed), and the C library's conversion of a whole text between character sets.
#pragma once

#include <dirent.h>
#include <iconv.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace zeph::test {

// The bound a test puts on a wait that lasts well under a second on an idle machine: far
// beyond what it lasts on a loaded one, where a starved core stretches a wait of 300 ms
// past 15 seconds, so that only a wait that ignored its limit, or waited for something
// else, crosses it. No test's outcome may hang on how fast the machine runs it.
constexpr std::chrono::seconds kLoadedMachineBound{120};

// The processor time the calling thread has used: what a bound on the cost of a
// computation measures, since a loaded machine stretches its wall time but not this.
inline std::chrono::nanoseconds threadCpuTime()
{
    struct timespec sNow = {};
    (void)clock_gettime(CLOCK_THREAD_CPUTIME_ID, &sNow);
    return std::chrono::seconds(sNow.tv_sec) + std::chrono::nanoseconds(sNow.tv_nsec);
}

// How many descriptors the process holds open: tests compare it before and after a
// failing connect to show that no socket was left behind.
inline int openDescriptors()
{
    int  sCount = 0;
    DIR *sDir = opendir("/proc/self/fd");
    if (sDir == nullptr) {
        return -1;
    }
    while (readdir(sDir) != nullptr) {
        sCount++;
    }
    closedir(sDir);
    return sCount;
}

class TempDir {
public:
    TempDir()
    {
        std::string sTemplate = (std::filesystem::temp_directory_path() / "zeph-XXXXXX").string();
        std::vector<char> sBuf(sTemplate.begin(), sTemplate.end());
        sBuf.push_back('\0');
        if (mkdtemp(sBuf.data()) == nullptr) {
            std::abort();
        }
        mPath = sBuf.data();
    }
    ~TempDir()
    {
        std::error_code sIgnored;
        std::filesystem::remove_all(mPath, sIgnored);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::filesystem::path &path() const { return mPath; }

    // Writes aText to aName inside the directory and returns its full path.
    std::string write(const std::string &aName, const std::string &aText) const
    {
        std::filesystem::path sPath = mPath / aName;
        std::ofstream(sPath, std::ios::binary) << aText;
        return sPath.string();
    }

private:
    std::filesystem::path mPath;
};

// aSize bytes of a pattern that differs by aSeed and repeats only every 251 x 256 bytes:
// binary values whose pieces cannot be mistaken for one another.
inline std::string binaryValue(size_t aSize, uint32_t aSeed)
{
    std::string sValue(aSize, '\0');
    for (size_t i = 0; i < aSize; i++) {
        sValue[i] = (char)((i * aSeed + i / 251) & 0xFF);
    }
    return sValue;
}

// The whole of a file as bytes; "" for one that cannot be read.
inline std::string readFile(const std::filesystem::path &aPath)
{
    std::ifstream sIn(aPath, std::ios::binary);
    std::ostringstream sText;
    sText << sIn.rdbuf();
    return sText.str();
}

// The whole conversion of aText from aFrom to aTo into aOut, by the C library: the oracle
// of the driver's own conversions. False when iconv has no such pair or stops short; aOut
// then holds what it converted, and the caller reports the failure its own way.
inline bool iconvWhole(const std::string &aText, const char *aFrom, const char *aTo, std::string *aOut)
{
    aOut->clear();
    iconv_t sConv = iconv_open(aTo, aFrom);
    if (sConv == (iconv_t)-1) {
        return false;
    }
    aOut->assign(aText.size() * 4 + 8, '\0');
    char  *sIn = const_cast<char *>(aText.data());
    size_t sInLeft = aText.size();
    char  *sTo = aOut->data();
    size_t sToLeft = aOut->size();
    bool   sWhole = iconv(sConv, &sIn, &sInLeft, &sTo, &sToLeft) != (size_t)-1;
    iconv_close(sConv);
    aOut->resize(aOut->size() - sToLeft);
    return sWhole;
}

// fork() for a test's child process, which ends with the test program: it is killed when
// the thread that forked it ends (the program died, or CTest killed it for its time), so
// that it never waits on a pipe or holds a channel after its test. Call it from the thread
// that waits for the child. It returns as fork() does; a child whose parent had already
// gone when the signal was set exits at once.
inline pid_t forkTestChild()
{
    const pid_t sParent = getpid();
    const pid_t sChild = fork();
    if (sChild == 0 && (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != sParent)) {
        _exit(1);
    }
    return sChild;
}

// A child process that runs aSetUp (connects, takes a channel, writes half a request)
// and, when that succeeds, stays as it is until it is killed: its id once it is ready,
// or -1 when it could not be made or its set-up failed.
inline pid_t forkHoldingChild(const std::function<bool()> &aSetUp)
{
    int sReady[2];
    if (pipe(sReady) != 0) {
        return -1;
    }
    pid_t sChild = forkTestChild();
    if (sChild == 0) {
        close(sReady[0]);
        if (!aSetUp() || write(sReady[1], "r", 1) != 1) {
            _exit(1);
        }
        for (;;) {
            pause();
        }
    }
    close(sReady[1]);
    char    sByte = 0;
    ssize_t sRead = sChild > 0 ? read(sReady[0], &sByte, 1) : -1;
    close(sReady[0]);
    if (sRead != 1) {
        if (sChild > 0) {
            (void)waitpid(sChild, nullptr, 0);
        }
        return -1;
    }
    return sChild;
}

// Kills a child of forkHoldingChild at once and reaps it; false when it was not there.
inline bool killChild(pid_t aChild)
{
    int sStatus = 0;
    return kill(aChild, SIGKILL) == 0 && waitpid(aChild, &sStatus, 0) == aChild;
}

struct ProgramResult {
    int mExitCode = -1;  // exit status as the shell sees it, -1 when not exited normally
    std::string mOut;    // everything written to standard output
};

// Runs aArgv (aArgv[0] is the program path) with standard output captured.
inline ProgramResult runProgram(const std::vector<std::string> &aArgv)
{
    ProgramResult sResult;
    int sPipe[2];
    if (pipe(sPipe) != 0) {
        return sResult;
    }
    pid_t sPid = forkTestChild();
    if (sPid == 0) {
        dup2(sPipe[1], 1);
        close(sPipe[0]);
        close(sPipe[1]);
        std::vector<char *> sArgs;
        for (const std::string &a : aArgv) {
            sArgs.push_back(const_cast<char *>(a.c_str()));
        }
        sArgs.push_back(nullptr);
        execv(sArgs[0], sArgs.data());
        _exit(127);
    }
    close(sPipe[1]);
    char sBuf[4096];
    ssize_t n;
    while ((n = read(sPipe[0], sBuf, sizeof(sBuf))) > 0) {
        sResult.mOut.append(sBuf, static_cast<size_t>(n));
    }
    close(sPipe[0]);
    int sStatus = 0;
    waitpid(sPid, &sStatus, 0);
    if (WIFEXITED(sStatus)) {
        sResult.mExitCode = WEXITSTATUS(sStatus);
    }
    return sResult;
}

}  // namespace zeph::test
