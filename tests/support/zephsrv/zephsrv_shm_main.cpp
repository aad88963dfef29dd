// The shared-memory server of zephsrv_server: runs until its lifetime ends or SIGTERM
// comes, then removes everything it made.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/zephsrv/zephsrv_ipc.h"

namespace {

// Runs the shared-memory server as a process of its own. The arguments fill a configuration, the
// server starts, and its path and key base go to standard output for the launching process to
// read. A loop then waits for a signal or the deadline and stops the server. The signal handler
// only sets this flag and leaves the stopping to the loop, because little else may be done inside
// a handler.
volatile sig_atomic_t gTerminate = 0;

void onTerminate(int) { gTerminate = 1; }

} // namespace

int zephsrvRunShm(int aArgc, char **aArgv)
{
    zeph::test::ShmSrvConfig sConfig;
    sConfig.mLifetimeMs = 10000;
    for (int i = 1; i < aArgc; i++) {
        std::string sArg = aArgv[i];
        if (sArg == "--ipc") {
            sConfig.mIPCDA = false;
        } else if (sArg == "--ipcda") {
            sConfig.mIPCDA = true;
        } else if (sArg == "--messageq") {
            sConfig.mMessageQ = true;
        } else if (sArg == "--channels" && i + 1 < aArgc) {
            // When the option comes last, the i + 1 test fails and it falls through to the usage
            // message.
            sConfig.mChannels = atoi(aArgv[++i]);
        } else if (sArg == "--lifetime" && i + 1 < aArgc) {
            sConfig.mLifetimeMs = strtoll(aArgv[++i], nullptr, 10);
        } else {
            fprintf(stderr, "usage: %s (--ipc|--ipcda) [--channels N] [--messageq] [--lifetime MS]\n", aArgv[0]);
            return 2;
        }
    }
    struct sigaction sAction = {};
    sAction.sa_handler       = onTerminate;
    (void)sigaction(SIGTERM, &sAction, nullptr);
    (void)sigaction(SIGINT, &sAction, nullptr);

    zeph::test::ZephShmServer sServer(sConfig);
    if (!sServer.start()) {
        fprintf(stderr, "cannot start: %s\n", sServer.error().c_str());
        return 1;
    }
    printf("path %s base %x\n", sServer.path().c_str(), (unsigned)sServer.keyBase());
    // Output to a pipe is buffered in full, so without the flush a reader would not see the line
    // while the server runs.
    fflush(stdout);
    while (gTerminate == 0 && !sServer.pastDeadline()) {
        usleep(20000);
    }
    sServer.stop();
    return 0;
}
