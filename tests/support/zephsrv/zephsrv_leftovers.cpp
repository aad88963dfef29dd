// The check around a test run's shared-memory objects (zeph_ipc_ledger.h):
//   zephsrv_leftovers --clear LEDGER  empties the ledger before the run (its first step);
//   zephsrv_leftovers LEDGER          its last step: fails when a segment, semaphore set
//                                     or message queue the run's processes noted there
//                                     still exists, listing each.
// Objects of other programs, under the tests' keys and queue names or not, play no part.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "support/zeph_ipc_ledger.h"

int main(int aArgc, char **aArgv)
{
    if (aArgc == 3 && strcmp(aArgv[1], "--clear") == 0) {
        std::error_code sError;
        std::filesystem::remove_all(aArgv[2], sError);
        if (!std::filesystem::create_directories(aArgv[2], sError) || sError) {
            fprintf(stderr, "cannot make the ledger %s: %s\n", aArgv[2], sError.message().c_str());
            return 1;
        }
        return 0;
    }
    if (aArgc != 2) {
        fprintf(stderr, "usage: zephsrv_leftovers [--clear] LEDGER\n");
        return 2;
    }
    const std::vector<zeph::test::IpcLedgerEntry> sLeft = zeph::test::ipcLeftovers(aArgv[1]);
    for (const zeph::test::IpcLedgerEntry &sEntry : sLeft) {
        printf("left behind: %s %s (%llu)\n", sEntry.mKind.c_str(), sEntry.mName.c_str(),
               (unsigned long long)sEntry.mIdentity);
    }
    printf("%zu IPC objects left behind by the tests\n", sLeft.size());
    return sLeft.empty() ? 0 : 1;
}
