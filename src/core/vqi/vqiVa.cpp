// Small text helpers of the error manager and its neighbours.

#include "core/vqi/vqi.h"

#include <unistd.h>

#include <cstring>

#include "core/vqe/vqe.h"

// Finds where a path's last component begins, appends formatted text to a buffer in place, and
// tells whether a file's offset equals its size.
const char *vqiVaBasename(const char *aPath)
{
    size_t sLen = strnlen(aPath, VQP_PATH_MAX);
    for (size_t i = sLen; i > 0; i--) {
        if (aPath[i - 1] == '/') {
            return aPath + i;
        }
    }
    return aPath;
}

int32_t vqiVaAppendFormat(char *aBuffer, size_t aBufferSize, const char *aFormat, ...)
{
    size_t sLen = strnlen(aBuffer, aBufferSize);
    // Without a NUL in the buffer strnlen returns aBufferSize, so this demands terminated text.
    VQE_ASSERT(aBufferSize > sLen);
    va_list sArgs;
    va_start(sArgs, aFormat);
    vqp_rc_t sRc = vqpVsnprintf(aBuffer + sLen, aBufferSize - sLen, aFormat, sArgs);
    va_end(sArgs);
    if (sRc != VQP_RC_SUCCESS) {
        return -1;
    }
    return (int32_t)(sLen + std::strlen(aBuffer + sLen));
}

vqp_bool_t vqiVaFdeof(vqpFile *aFile)
{
    off_t sOffset = lseek(aFile->mHandle, 0, SEEK_CUR);
    // A descriptor that cannot seek, such as a pipe, counts as standing at offset 0.
    if (sOffset < 0) {
        sOffset = 0;
    }
    vqpFileStatInfo sInfo;
    if (vqpFileStat(aFile, &sInfo) != VQP_RC_SUCCESS) {
        return VQP_FALSE;
    }
    return (uint64_t)sOffset == sInfo.mFileSize ? VQP_TRUE : VQP_FALSE;
}
