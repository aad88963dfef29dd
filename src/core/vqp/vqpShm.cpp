// System V shared memory segments by key.

#include "core/vqp/vqp.h"

#include <sys/ipc.h>
#include <sys/shm.h>

// Creates, finds, maps and removes System V shared memory by integer key, returning the errno of a
// failed system call. Creating a segment maps nothing; a process must attach it to get an address.
// Detaching ends only this process's mapping, and the segment lives on until it is destroyed.
vqp_rc_t vqpShmCreate(int32_t aKey, uint64_t aSize, int32_t aPermission)
{
    if (aKey == 0 || (aPermission & ~0666) != 0) {
        return VQP_RC_EINVAL;
    }
    if (shmget(aKey, aSize, IPC_CREAT | IPC_EXCL | aPermission) == -1) {
        return errno;
    }
    return VQP_RC_SUCCESS;
}

vqp_rc_t vqpShmDestroy(int32_t aKey)
{
    if (aKey == 0) {
        return VQP_RC_EINVAL;
    }
    // Size 0 without IPC_CREAT only looks up an existing segment, so a missing key fails here and
    // nothing new is made.
    int sId = shmget(aKey, 0, 0600);
    if (sId == -1) {
        return errno;
    }
    return shmctl(sId, IPC_RMID, nullptr) == 0 ? VQP_RC_SUCCESS : errno;
}

vqp_rc_t vqpShmAttach(vqpShm *aShm, int32_t aKey)
{
    aShm->mAddress = nullptr;
    // Looking key 0 up would make a fresh private segment instead of finding one.
    if (aKey == 0) {
        aShm->mShmId = -1;
        return VQP_RC_EINVAL;
    }
    aShm->mShmId = shmget(aKey, 0, 0600);
    if (aShm->mShmId == -1) {
        return errno;
    }
    void *sAddress = shmat(aShm->mShmId, nullptr, 0);
    if (sAddress == (void *)-1) {
        return errno;
    }
    struct shmid_ds sStat;
    if (shmctl(aShm->mShmId, IPC_STAT, &sStat) != 0) {
        // Saved before shmdt can overwrite errno. The mapping is undone and mAddress stays null.
        vqp_rc_t sRc = errno;
        (void)shmdt(sAddress);
        return sRc;
    }
    aShm->mAddress = sAddress;
    aShm->mSegSize = sStat.shm_segsz;
    return VQP_RC_SUCCESS;
}

vqp_rc_t vqpShmDetach(vqpShm *aShm)
{
    if (shmdt(aShm->mAddress) != 0) {
        return errno;
    }
    aShm->mAddress = nullptr;
    return VQP_RC_SUCCESS;
}
