// Append-only streams for files that may hold private text (trace logs): owner-only
// permissions and no symbolic link followed at the final path component.
#include "core/vqp/vqp.h"

#include <fcntl.h>
#include <unistd.h>

vqp_rc_t vqpStdOpenAppendPrivate(vqpStd *aFile, const char *aPath)
{
    if (aFile == nullptr) {
        return EFAULT;
    }
    const char *sPath = nullptr;
    vqp_rc_t sRc = vqpPathArgCheck(aPath, &sPath);
    if (sRc != VQP_RC_SUCCESS) {
        return sRc;
    }
    int sFd;
    do {
        sFd = open(sPath, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (sFd < 0 && errno == EINTR);
    if (sFd < 0) {
        return errno;
    }
    FILE *sFile = fdopen(sFd, "a");
    if (sFile == nullptr) {
        sRc = errno != 0 ? errno : ENOMEM;
        (void)close(sFd);
        return sRc;
    }
    aFile->mFile = sFile;
    return VQP_RC_SUCCESS;
}
