// The run's ledger of the shared-memory objects its processes make (segments, semaphore
// sets, message queues). The run's last check (zephsrv_leftovers) reads it, so that it
// judges only what the run made and did not remove, never an object another program
// keeps under the same key or name (another run's tests, a test server left running).
//
// An object is noted with what tells it from a later one under the same key or name: a
// segment's or set's id, a queue's inode. The ledger is the directory that the variable
// ZEPH_IPC_LEDGER names: CTest sets it for every test and the check's set-up empties it;
// without it nothing is noted (a program started by hand). Each process appends to a
// file of its own, named by its process id, a line per object: "shm <key> <id>",
// "sem <key> <id>" or "mq <name> <inode>".
#pragma once

#include <fcntl.h>
#include <mqueue.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace zeph::test {

constexpr const char kIpcLedgerVariable[] = "ZEPH_IPC_LEDGER";

struct IpcLedgerEntry {
    std::string mKind;          // "shm", "sem" or "mq"
    std::string mName;          // the key ("0x5c123400"), or the queue's name
    uint64_t    mIdentity = 0;  // the id, or the queue's inode
};

// The run's ledger; "" outside a run.
inline std::string ipcLedgerDir()
{
    const char *sDir = getenv(kIpcLedgerVariable);
    return sDir != nullptr ? sDir : "";
}

inline void ipcLedgerAppend(const IpcLedgerEntry &aEntry, const std::string &aDir)
{
    if (aDir.empty()) {
        return;
    }
    FILE *sFile = fopen((aDir + "/" + std::to_string(getpid())).c_str(), "a");
    if (sFile != nullptr) {
        fprintf(sFile, "%s %s %" PRIu64 "\n", aEntry.mKind.c_str(), aEntry.mName.c_str(), aEntry.mIdentity);
        (void)fclose(sFile);
    }
}

inline std::string ipcKeyText(int32_t aKey)
{
    char sText[16];
    snprintf(sText, sizeof(sText), "0x%08x", (unsigned)aKey);
    return sText;
}

inline void ipcLedgerNoteSegment(int32_t aKey, int aId, const std::string &aDir = ipcLedgerDir())
{
    ipcLedgerAppend({"shm", ipcKeyText(aKey), (uint64_t)aId}, aDir);
}

inline void ipcLedgerNoteSet(int32_t aKey, int aId, const std::string &aDir = ipcLedgerDir())
{
    ipcLedgerAppend({"sem", ipcKeyText(aKey), (uint64_t)aId}, aDir);
}

// A queue's descriptor is a file descriptor on this system: its inode tells the queue.
inline void ipcLedgerNoteQueue(const std::string &aName, mqd_t aQueue, const std::string &aDir = ipcLedgerDir())
{
    struct stat sStat = {};
    if (fstat((int)aQueue, &sStat) == 0) {
        ipcLedgerAppend({"mq", aName, (uint64_t)sStat.st_ino}, aDir);
    }
}

// Whether the object noted still exists: the same one, not a later one of its key or name.
inline bool ipcLedgerStillThere(const IpcLedgerEntry &aEntry)
{
    const int32_t sKey = (int32_t)strtoul(aEntry.mName.c_str(), nullptr, 16);
    if (aEntry.mKind == "shm") {
        return shmget(sKey, 0, 0) == (int)aEntry.mIdentity;
    }
    if (aEntry.mKind == "sem") {
        return semget(sKey, 0, 0) == (int)aEntry.mIdentity;
    }
    const mqd_t sQueue = mq_open(aEntry.mName.c_str(), O_RDONLY | O_NONBLOCK);
    if (sQueue == (mqd_t)-1) {
        return false;
    }
    struct stat sStat = {};
    const bool  sSame = fstat((int)sQueue, &sStat) == 0 && (uint64_t)sStat.st_ino == aEntry.mIdentity;
    (void)mq_close(sQueue);
    return sSame;
}

// What the ledger's processes made and did not remove.
inline std::vector<IpcLedgerEntry> ipcLeftovers(const std::string &aDir)
{
    std::vector<IpcLedgerEntry> sLeft;
    std::error_code             sError;
    for (const auto &sFile : std::filesystem::directory_iterator(aDir, sError)) {
        FILE *sIn = fopen(sFile.path().c_str(), "r");
        if (sIn == nullptr) {
            continue;
        }
        char     sKind[8];
        char     sName[64];
        uint64_t sIdentity = 0;
        while (fscanf(sIn, "%7s %63s %" SCNu64, sKind, sName, &sIdentity) == 3) {
            IpcLedgerEntry sEntry{sKind, sName, sIdentity};
            if (ipcLedgerStillThere(sEntry)) {
                sLeft.push_back(sEntry);
            }
        }
        (void)fclose(sIn);
    }
    return sLeft;
}

}  // namespace zeph::test
