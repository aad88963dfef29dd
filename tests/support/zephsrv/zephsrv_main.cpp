// Runs the loopback test server from the shell (--help lists the flags):
//   zephsrv_server [--tcp4 | --tcp6 | --unix] [--host H] [--port N] [--path P] [--refuse CODE MESSAGE]
//   zephsrv_server --sql [--tcp4 | --tcp6] [--host H] [--port N] [--unix] [--path P] [--db FILE] [--init FILE]
//   zephsrv_server [--sql [--db FILE] [--init FILE]] (--ipc | --ipcda [--messageq]) [--channels N]
// each with [--lifetime MS]. Without --sql it accepts the handshake (or refuses it with
// the error given) on every connection; with --sql it runs SQL on SQLite, over TCP, a
// UNIX socket or both, after the statements of the init file when the database is new.
// It prints "port N" for a TCP listener and "path P" for a socket file, one line each,
// and runs until SIGTERM or SIGINT (exit status 0), or until its lifetime when one is
// given. A flag it does not know, or flags of another mode or link, give the usage and
// exit status 2.
// The shared-memory server prints "path P base K" (its socket file and key base) and
// removes its objects when it ends; with --sql it serves SQL sessions over that link,
// without it it answers the handshake and echoes the link tests' requests.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cm/cme/cme.h"
#include "support/zephsrv/zephsrv.h"
#include "support/zephsrv/zephsrv_ipc.h"
#include "support/zephsrv/zephsrv_sql.h"

using zeph::test::SrvTransport;

namespace {

enum class Mode { Handshake, Sql, Shm };

struct Options {
    Mode         mMode = Mode::Handshake;
    bool         mShmLink = false;  // --ipc or --ipcda was given
    int          mShmLinks = 0;  // how many times
    bool         mChannels = false;  // --channels was given
    bool         mTcp = false;  // a TCP transport or address was named
    bool         mUnix = false;
    SrvTransport mTcpKind = SrvTransport::TCP4;
    std::string  mHost;
    uint16_t     mPort = 0;
    std::string  mPath;
    bool         mRefuse = false;
    uint32_t     mRefuseCode = 0;
    std::string  mRefuseMessage;
    std::string  mDatabase;
    std::string  mInitFile;
    int64_t      mLifetimeMs = zeph::test::kSrvNoLifetime;
    zeph::test::ShmSrvConfig mShm;
    bool         mHelp = false;
};

// A whole number in [aLow, aHigh], or false.
bool number(const char *aText, int64_t aLow, int64_t aHigh, int64_t *aValue)
{
    char *sEnd = nullptr;
    errno      = 0;
    long long sValue = strtoll(aText, &sEnd, 0);
    if (errno != 0 || sEnd == aText || *sEnd != '\0' || sValue < aLow || sValue > aHigh) {
        return false;
    }
    *aValue = sValue;
    return true;
}

// One flag: its name, its arguments as the usage shows them, the modes it belongs to,
// what it does, how it sets the options from its arguments (false: a bad argument), and
// the value it has when not given, where the help shows it.
struct Flag {
    const char *mName;
    const char *mArgs;  // "" when it takes none
    int         mArgCount;
    const char *mHelp;
    bool (*mSet)(Options *, char **aArgs);
    std::string mDefault = "";
};

const Flag kFlags[] = {
    {"--sql", "", 0, "run SQL on SQLite (default: accept the handshake only)",
     [](Options *o, char **) { return o->mMode = Mode::Sql, true; }},
    {"--tcp4", "", 0, "listen on IPv4 TCP (the default transport)",
     [](Options *o, char **) { return o->mTcp = true, o->mTcpKind = SrvTransport::TCP4, true; }},
    {"--tcp6", "", 0, "listen on IPv6 TCP",
     [](Options *o, char **) { return o->mTcp = true, o->mTcpKind = SrvTransport::TCP6, true; }},
    {"--host", "H", 1, "TCP address to listen on (default: the loopback address)",
     [](Options *o, char **a) { return o->mTcp = true, o->mHost = a[0], !o->mHost.empty(); }},
    {"--port", "N", 1, "TCP port to listen on (default 0: any free port)",
     [](Options *o, char **a) {
         int64_t sPort = 0;
         o->mTcp       = true;
         return number(a[0], 0, 65535, &sPort) && (o->mPort = (uint16_t)sPort, true);
     }},
    {"--unix", "", 0, "listen on a UNIX socket (with --sql: as well as TCP when a TCP flag is given)",
     [](Options *o, char **) { return o->mUnix = true, true; }},
    {"--path", "P", 1, "the UNIX socket file (default: one in a new temporary directory)",
     [](Options *o, char **a) { return o->mUnix = true, o->mPath = a[0], !o->mPath.empty(); }},
    {"--refuse", "CODE MESSAGE", 2, "refuse the handshake with this server error",
     [](Options *o, char **a) {
         int64_t sCode = 0;
         o->mRefuse        = true;
         o->mRefuseMessage = a[1];
         return number(a[0], 0, UINT32_MAX, &sCode) && (o->mRefuseCode = (uint32_t)sCode, true);
     }},
    {"--db", "FILE", 1, "with --sql: keep the database in FILE (default: a temporary file removed at exit)",
     [](Options *o, char **a) { return o->mDatabase = a[0], !o->mDatabase.empty(); }},
    {"--init", "FILE", 1, "with --sql: run the statements of FILE on a new database",
     [](Options *o, char **a) { return o->mInitFile = a[0], true; }},
    {"--ipc", "", 0, "serve the shared-memory IPC link (with --sql: SQL over it)",
     [](Options *o, char **) { return o->mShmLink = true, o->mShmLinks++, o->mShm.mIPCDA = false, true; }},
    {"--ipcda", "", 0, "serve the shared-memory IPCDA link (with --sql: SQL over it)",
     [](Options *o, char **) { return o->mShmLink = true, o->mShmLinks++, o->mShm.mIPCDA = true, true; }},
    {"--channels", "N", 1, "with --ipc or --ipcda: the channels offered",
     [](Options *o, char **a) {
         int64_t sChannels = 0;
         o->mChannels      = true;
         return number(a[0], 1, 1024, &sChannels) && (o->mShm.mChannels = (int32_t)sChannels, true);
     },
     std::to_string(zeph::test::ShmSrvConfig{}.mChannels)},
    {"--messageq", "", 0, "with --ipcda: ask clients to wait on a message queue",
     [](Options *o, char **) { return o->mShm.mMessageQ = true, true; }},
    {"--lifetime", "MS", 1, "stop after MS milliseconds (default: run until SIGTERM or SIGINT)",
     [](Options *o, char **a) { return number(a[0], 0, INT64_MAX / 2, &o->mLifetimeMs); }},
    {"--help", "", 0, "print this help", [](Options *o, char **) { return o->mHelp = true, true; }},
};

void printFlags(FILE *aOut, const char *aProgram)
{
    fprintf(aOut, "usage: %s [flags]\n", aProgram);
    for (const Flag &sFlag : kFlags) {
        std::string sLeft = std::string(sFlag.mName) + (sFlag.mArgCount > 0 ? " " + std::string(sFlag.mArgs) : "");
        fprintf(aOut, "  %-22s %s%s\n", sLeft.c_str(), sFlag.mHelp,
                sFlag.mDefault.empty() ? "" : (" (default " + sFlag.mDefault + ")").c_str());
    }
}

// Flags that belong to one mode only, used with another: the usage error's reason, or null.
const char *misfit(const Options &aOptions)
{
    if (aOptions.mMode != Mode::Sql && (!aOptions.mDatabase.empty() || !aOptions.mInitFile.empty())) {
        return "--db and --init need --sql";
    }
    if (aOptions.mMode == Mode::Sql && aOptions.mRefuse) {
        return "--refuse does not go with --sql";
    }
    if (aOptions.mMode == Mode::Handshake && aOptions.mTcp && aOptions.mUnix) {
        return "the handshake server listens on one transport";
    }
    if (aOptions.mShmLink && (aOptions.mTcp || aOptions.mUnix || aOptions.mRefuse)) {
        return "the shared-memory server takes no transport flags";
    }
    if (aOptions.mShmLinks > 1) {
        return "the shared-memory server serves one link: --ipc or --ipcda";
    }
    if (aOptions.mChannels && !aOptions.mShmLink) {
        return "--channels needs --ipc or --ipcda";
    }
    if (aOptions.mShm.mMessageQ && !(aOptions.mShmLink && aOptions.mShm.mIPCDA)) {
        return "--messageq needs --ipcda";
    }
    return nullptr;
}

// Parses the command line; false with the reason when the usage is wrong.
bool parse(int aArgc, char **aArgv, Options *aOptions, std::string *aWhy)
{
    for (int i = 1; i < aArgc; i++) {
        const Flag *sFlag = nullptr;
        for (const Flag &sEach : kFlags) {
            sFlag = strcmp(sEach.mName, aArgv[i]) == 0 ? &sEach : sFlag;
        }
        if (sFlag == nullptr) {
            *aWhy = std::string("unknown flag ") + aArgv[i];
            return false;
        }
        if (i + sFlag->mArgCount >= aArgc || !sFlag->mSet(aOptions, aArgv + i + 1)) {
            *aWhy = std::string(sFlag->mName) + " takes " + sFlag->mArgs;
            return false;
        }
        i += sFlag->mArgCount;
    }
    if (aOptions->mShmLink && aOptions->mMode != Mode::Sql) {
        aOptions->mMode = Mode::Shm;
    }
    const char *sMisfit = misfit(*aOptions);
    if (sMisfit != nullptr) {
        *aWhy = sMisfit;
        return false;
    }
    return true;
}

// The signal may land on any of the server's threads: a lock-free atomic is safe in the
// handler and seen by the main thread's loop.
std::atomic<int> gTerminate{0};
static_assert(std::atomic<int>::is_always_lock_free);

void onTerminate(int) { gTerminate.store(1); }

// Waits for SIGTERM or SIGINT, or until the lifetime passed when there is one.
void runUntilTold(int64_t aLifetimeMs)
{
    auto sEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(aLifetimeMs);
    while (gTerminate.load() == 0 &&
           (aLifetimeMs == zeph::test::kSrvNoLifetime || std::chrono::steady_clock::now() < sEnd)) {
        usleep(20000);
    }
}

void announce(const std::string &aLine)
{
    printf("%s\n", aLine.c_str());
    fflush(stdout);
}

// "path P base K": a shared-memory server's socket file and key base.
std::string shmLine(const std::string &aPath, int32_t aKeyBase)
{
    char sLine[300];
    snprintf(sLine, sizeof(sLine), "path %s base %x", aPath.c_str(), (unsigned)aKeyBase);
    return sLine;
}

int runSql(const Options &aOptions)
{
    zeph::test::SqlServerConfig sConfig;
    if (!aOptions.mInitFile.empty()) {
        std::ifstream     sFile(aOptions.mInitFile);
        std::stringstream sText;
        sText << sFile.rdbuf();
        if (!sFile.good()) {
            fprintf(stderr, "cannot read %s\n", aOptions.mInitFile.c_str());
            return 2;
        }
        sConfig.mInitSql = sText.str();
    }
    sConfig.mDatabase   = aOptions.mDatabase;
    sConfig.mLifetimeMs = aOptions.mLifetimeMs;
    std::vector<zeph::test::SqlListenAt> sWhere;
    if (aOptions.mShmLink) {
        sWhere.push_back({.mTransport = aOptions.mShm.mIPCDA ? SrvTransport::IPCDA : SrvTransport::IPC,
                          .mHost      = "",
                          .mPort      = 0,
                          .mPath      = "",
                          .mChannels  = aOptions.mShm.mChannels,
                          .mMessageQ  = aOptions.mShm.mMessageQ});
    } else if (aOptions.mTcp || !aOptions.mUnix) {
        sWhere.push_back({.mTransport = aOptions.mTcpKind, .mHost = aOptions.mHost, .mPort = aOptions.mPort, .mPath = ""});
    }
    if (aOptions.mUnix) {
        sWhere.push_back({.mTransport = SrvTransport::UNIX, .mHost = "", .mPort = 0, .mPath = aOptions.mPath});
    }
    zeph::test::ZephSqlServer sServer(sConfig);
    if (!sServer.start(sWhere)) {
        fprintf(stderr, "cannot start: %s\n", sServer.error().c_str());
        return 1;
    }
    for (size_t i = 0; i < sWhere.size(); i++) {
        announce(aOptions.mShmLink                            ? shmLine(sServer.path(i), sServer.keyBase(i))
                 : sWhere[i].mTransport == SrvTransport::UNIX ? "path " + sServer.path(i)
                                                              : "port " + std::to_string(sServer.port(i)));
    }
    runUntilTold(aOptions.mLifetimeMs);
    sServer.stop();
    return 0;
}

int runHandshake(const Options &aOptions)
{
    zeph::test::SrvConfig sConfig;
    sConfig.mTransport  = aOptions.mUnix ? SrvTransport::UNIX : aOptions.mTcpKind;
    sConfig.mHost       = aOptions.mHost;
    sConfig.mPort       = aOptions.mPort;
    sConfig.mPath       = aOptions.mPath;
    sConfig.mLifetimeMs = aOptions.mLifetimeMs;
    sConfig.mScript.push_back(aOptions.mRefuse
                                  ? zeph::test::SrvStep::refuseHandshake(aOptions.mRefuseCode, aOptions.mRefuseMessage)
                                  : zeph::test::SrvStep::acceptHandshake());
    zeph::test::ZephServer sServer(sConfig);
    if (!sServer.start()) {
        fprintf(stderr, "cannot listen: %s\n", sServer.error().c_str());
        return 1;
    }
    announce(aOptions.mUnix ? "path " + sServer.path() : "port " + std::to_string(sServer.port()));
    runUntilTold(aOptions.mLifetimeMs);
    sServer.stop();
    return 0;
}

// The shared-memory server; it removes everything it made when it ends.
int runShm(const Options &aOptions)
{
    zeph::test::ShmSrvConfig sConfig = aOptions.mShm;
    sConfig.mLifetimeMs              = aOptions.mLifetimeMs;
    zeph::test::ZephShmServer sServer(sConfig);
    if (!sServer.start()) {
        fprintf(stderr, "cannot start: %s\n", sServer.error().c_str());
        return 1;
    }
    announce(shmLine(sServer.path(), sServer.keyBase()));
    runUntilTold(aOptions.mLifetimeMs);
    sServer.stop();
    return 0;
}

} // namespace

int main(int aArgc, char **aArgv)
{
    Options     sOptions;
    std::string sWhy;
    if (!parse(aArgc, aArgv, &sOptions, &sWhy)) {
        fprintf(stderr, "%s: %s\n", aArgv[0], sWhy.c_str());
        printFlags(stderr, aArgv[0]);
        return 2;
    }
    if (sOptions.mHelp) {
        printFlags(stdout, aArgv[0]);
        return 0;
    }
    struct sigaction sAction = {};
    sAction.sa_handler       = onTerminate;
    (void)sigaction(SIGTERM, &sAction, nullptr);
    (void)sigaction(SIGINT, &sAction, nullptr);
    if (sOptions.mMode == Mode::Shm) {
        return runShm(sOptions);
    }

    cmbPool *sPool = nullptr;
    if (cmeRegistErrorMessages() != 0 || cmbPoolAlloc(&sPool, CMB_POOL_IMPL_LOCAL, CMB_BLOCK_DEFAULT_SIZE) != 0 ||
        cmbPoolSetSharedPool(sPool, CMB_POOL_IMPL_LOCAL) != 0) {
        fprintf(stderr, "cannot start the communication layer\n");
        return 1;
    }
    int sExit = sOptions.mMode == Mode::Sql ? runSql(sOptions) : runHandshake(sOptions);
    cmbPoolFree(sPool);
    return sExit;
}
