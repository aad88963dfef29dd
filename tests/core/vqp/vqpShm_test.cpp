// System V shared memory: create, attach from a child, detach and destroy.

#include "core/vqp/vqp.h"

#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "support/zeph_ipc_ledger.h"

namespace {

// A key of this process that no other run uses, removed again however the
// test ends.
class ShmKey {
public:
    // Packs 0x5A, the low 16 bits of the process id and the serial into one key: process 0x1234
    // with serial 1 gives 0x5A123401. The fixed top byte keeps the key from being 0, which is
    // IPC_PRIVATE.
    explicit ShmKey(int aSerial)
        : mKey((int32_t)(0x5A000000 | ((getpid() & 0xFFFF) << 8) | (aSerial & 0xFF)))
    {
        // A segment left under this key would make the test's first create fail with EEXIST.
        removeSegment();
    }
    ~ShmKey() { removeSegment(); }
    int32_t key() const { return mKey; }

private:
    void removeSegment()
    {
        // Size 0 without IPC_CREAT only looks up an existing segment, so this cannot create the
        // one it means to remove.
        int sId = shmget(mKey, 0, 0);
        if (sId != -1) {
            shmctl(sId, IPC_RMID, nullptr);
        }
    }
    int32_t mKey;
};

TEST(VqpShm, SegmentIsSharedWithAForkedChildAndRemoved)
{
    ShmKey sKey(1);
    // Not a multiple of the usual 4096-byte page, so the size checks tell the requested size from
    // one rounded up to pages.
    const uint64_t sSize = 10000;
    ASSERT_EQ(vqpShmCreate(sKey.key(), sSize, 0600), 0);
    zeph::test::ipcLedgerNoteSegment(sKey.key(), shmget(sKey.key(), 0, 0));
    EXPECT_EQ(vqpShmCreate(sKey.key(), sSize, 0600), EEXIST);

    vqpShm sShm;
    ASSERT_EQ(vqpShmAttach(&sShm, sKey.key()), 0);
    EXPECT_NE(sShm.mShmId, -1);
    ASSERT_NE(sShm.mAddress, nullptr);
    EXPECT_EQ(sShm.mSegSize, sSize);
    std::memcpy(sShm.mAddress, "from parent", 12);

    pid_t sChild = fork();
    ASSERT_NE(sChild, -1);
    // The child reports through its exit status because a failed expectation recorded in its copy
    // of the process would not reach the parent. It leaves by _exit, which runs no destructors, so
    // its copy of sKey does not remove the segment the parent still uses.
    if (sChild == 0) {
        vqpShm sMine;
        int sOk = vqpShmAttach(&sMine, sKey.key()) == 0 && sMine.mSegSize == sSize &&
                  std::memcmp(sMine.mAddress, "from parent", 12) == 0;
        if (sOk) {
            std::memcpy((char *)sMine.mAddress + 5000, "from child", 11);
            sOk = vqpShmDetach(&sMine) == 0 && sMine.mAddress == nullptr;
        }
        _exit(sOk ? 0 : 1);
    }
    int sStatus = 0;
    ASSERT_EQ(waitpid(sChild, &sStatus, 0), sChild);
    EXPECT_TRUE(WIFEXITED(sStatus) && WEXITSTATUS(sStatus) == 0);
    EXPECT_STREQ((const char *)sShm.mAddress + 5000, "from child");

    EXPECT_EQ(vqpShmDetach(&sShm), 0);
    EXPECT_EQ(sShm.mAddress, nullptr);
    EXPECT_EQ(vqpShmDestroy(sKey.key()), 0);

    // The failed attach must also reset sShm, whose mShmId still came from the earlier success.
    EXPECT_EQ(vqpShmAttach(&sShm, sKey.key()), ENOENT);
    EXPECT_EQ(sShm.mShmId, -1);
    EXPECT_EQ(sShm.mAddress, nullptr);
    EXPECT_EQ(vqpShmDestroy(sKey.key()), ENOENT);
}

TEST(VqpShm, RefusesThePrivateKeyAndPermissionsBeyondReadWrite)
{
    ShmKey sKey(2);
    vqpShm sShm;
    // A non-null start value shows that the refused attach clears the address itself.
    sShm.mAddress = reinterpret_cast<void *>(0x1);
    EXPECT_EQ(vqpShmCreate(0, 4096, 0600), EINVAL);
    EXPECT_EQ(vqpShmDestroy(0), EINVAL);
    EXPECT_EQ(vqpShmAttach(&sShm, 0), EINVAL);
    EXPECT_EQ(sShm.mShmId, -1);
    EXPECT_EQ(sShm.mAddress, nullptr);
    // 0777 and 0700 contain execute bits, and 01600 has a bit above the nine permission bits.
    for (int32_t sPermission : {0777, 01600, 0700}) {
        EXPECT_EQ(vqpShmCreate(sKey.key(), 4096, sPermission), EINVAL) << std::oct << sPermission;
    }
    EXPECT_EQ(shmget(sKey.key(), 0, 0), -1);  // nothing was created
}

TEST(VqpShm, DetachOfAnAddressNotAttachedFails)
{
    // The address is valid memory on the stack but no attached segment, so the detach must report
    // the failure.
    vqpShm sShm = {-1, &sShm, 0};
    EXPECT_EQ(vqpShmDetach(&sShm), EINVAL);
}

}  // namespace
