// Buffered streams over the platform's stdio. A handle whose stream is not open is
// refused with EBADF instead of being handed to the platform.

#include "core/vqp/vqp.h"

#include <climits>
#include <cstring>
#include <unistd.h>

// Wraps stdio streams in vqpStd records and reports outcomes as result codes. The three standard
// handles start empty and get their stream from their getter, so until then they count as closed.
// Opening fills a record and closing sets it back to null, which is what the open check in front
// of the stream calls relies on. Failures are read from errno, cleared beforehand, or from the
// stream's error indicator. Reading a line into a library string also manages that string's
// buffer, growing it when its record allows.
vqpStd gVqpStdin = {nullptr};
vqpStd gVqpStdout = {nullptr};
vqpStd gVqpStderr = {nullptr};

namespace {

inline bool isOpen(const vqpStd *aFile)
{
    return aFile != nullptr && aFile->mFile != nullptr;
}

// The error number of a failed call; a platform that failed without one still fails.
inline vqp_rc_t lastError()
{
    return errno != 0 ? errno : EIO;
}

// The stream's error indicator as a result: never 0 once something went wrong.
inline vqp_rc_t streamError(vqpStd *aFile)
{
    int sError = std::ferror(aFile->mFile);
    return sError != 0 ? sError : 1;
}

}  // namespace

// Returns the same global record each time, so callers share it and must not free it.
vqpStd *vqpStdGetStdin(void)
{
    gVqpStdin.mFile = stdin;
    return &gVqpStdin;
}

vqpStd *vqpStdGetStdout(void)
{
    gVqpStdout.mFile = stdout;
    return &gVqpStdout;
}

vqpStd *vqpStdGetStderr(void)
{
    gVqpStderr.mFile = stderr;
    return &gVqpStderr;
}

// The record is written only on success. Its previous stream is replaced without being closed, so
// pass one that is not open.
vqp_rc_t vqpStdOpen(vqpStd *aFile, const char *aPath, const char *aMode)
{
    if (aFile == nullptr || aMode == nullptr) {
        return EFAULT;
    }
    const char *sPath = nullptr;
    vqp_rc_t sRc = vqpPathArgCheck(aPath, &sPath);
    if (sRc != VQP_RC_SUCCESS) {
        return sRc;
    }
    errno = 0;
    FILE *sFile = std::fopen(sPath, aMode);
    if (sFile == nullptr) {
        return lastError();
    }
    aFile->mFile = sFile;
    return VQP_RC_SUCCESS;
}

vqp_rc_t vqpStdClose(vqpStd *aFile)
{
    if (!isOpen(aFile)) {
        return EBADF;
    }
    std::clearerr(aFile->mFile);
    errno = 0;
    int sRc = std::fclose(aFile->mFile);
    aFile->mFile = nullptr;  // closed even when the last flush failed
    // An error here can mean that buffered data never reached the file. The close cannot be
    // repeated: the record is already empty and a second call gives EBADF.
    return sRc == 0 ? VQP_RC_SUCCESS : lastError();
}

vqp_rc_t vqpStdFlush(vqpStd *aFile)
{
    if (!isOpen(aFile)) {
        return EBADF;
    }
    errno = 0;
    return std::fflush(aFile->mFile) == 0 ? VQP_RC_SUCCESS : lastError();
}

// The stream uses aBuffer itself, so it must stay valid until the stream is closed. Standard C
// wants this call before any other operation on the stream.
vqp_rc_t vqpStdSetBuffer(vqpStd *aFile, char *aBuffer, size_t aSize)
{
    if (!isOpen(aFile)) {
        return EBADF;
    }
    if (aBuffer == nullptr || aSize == 0) {
        return EINVAL;
    }
    return std::setvbuf(aFile->mFile, aBuffer, _IOFBF, aSize) == 0 ? VQP_RC_SUCCESS : EINVAL;
}

// A closed handle counts as not at its end. An open one reports the end only after a read has run
// into it, not when the last byte has just been read.
vqp_rc_t vqpStdIsEOF(vqpStd *aFile, vqp_bool_t *aIsEOF)
{
    *aIsEOF = isOpen(aFile) && std::feof(aFile->mFile) != 0 ? VQP_TRUE : VQP_FALSE;
    return VQP_RC_SUCCESS;
}

vqp_bool_t vqpStdIsTTY(vqpStd *aFile)
{
    return isOpen(aFile) && isatty(fileno(aFile->mFile)) == 1 ? VQP_TRUE : VQP_FALSE;
}

int32_t vqpStdGetError(vqpStd *aFile)
{
    return isOpen(aFile) ? std::ferror(aFile->mFile) : EBADF;
}

void vqpStdClearError(vqpStd *aFile)
{
    if (isOpen(aFile)) {
        std::clearerr(aFile->mFile);
    }
}

vqp_rc_t vqpStdTell(vqpStd *aFile, int64_t *aPosition)
{
    if (!isOpen(aFile)) {
        return EBADF;
    }
    errno = 0;
    off_t sPosition = ftello(aFile->mFile);
    if (sPosition < 0) {
        return lastError();
    }
    if (aPosition != nullptr) {
        *aPosition = sPosition;
    }
    return VQP_RC_SUCCESS;
}

// On success the new position is fetched through vqpStdTell, so the result may also be that call's
// error although the stream has moved. aPosition may be null.
vqp_rc_t vqpStdSeek(vqpStd *aFile, int64_t aOffset, int32_t aWhence, int64_t *aPosition)
{
    if (!isOpen(aFile)) {
        return EBADF;
    }
    errno = 0;
    if (fseeko(aFile->mFile, static_cast<off_t>(aOffset), aWhence) != 0) {
        return lastError();
    }
    return vqpStdTell(aFile, aPosition);
}

vqp_rc_t vqpStdGetByte(vqpStd *aFile, uint8_t *aByte)
{
    if (!isOpen(aFile)) {
        return EBADF;
    }
    errno = 0;  // an old errno must not pass for the reason of this end of file
    int sChr = std::fgetc(aFile->mFile);
    if (sChr == EOF) {
        return errno != 0 ? errno : VQP_RC_END_OF_FILE;
    }
    *aByte = static_cast<uint8_t>(sChr);
    return VQP_RC_SUCCESS;
}

// aChr is left alone unless a byte was read.
vqp_rc_t vqpStdGetChar(vqpStd *aFile, char *aChr)
{
    uint8_t sByte = 0;
    vqp_rc_t sRc = vqpStdGetByte(aFile, &sByte);
    if (sRc == VQP_RC_SUCCESS) {
        *aChr = static_cast<char>(sByte);
    }
    return sRc;
}

// Only one pushed-back byte is guaranteed between reads, and a later seek discards it.
vqp_rc_t vqpStdUngetByte(vqpStd *aFile, uint8_t aByte)
{
    if (!isOpen(aFile)) {
        return EBADF;
    }
    errno = 0;
    return std::ungetc(aByte, aFile->mFile) == EOF ? lastError() : VQP_RC_SUCCESS;
}

vqp_rc_t vqpStdPutByte(vqpStd *aFile, uint8_t aByte)
{
    if (!isOpen(aFile)) {
        return EBADF;
    }
    errno = 0;
    return std::fputc(aByte, aFile->mFile) == EOF ? lastError() : VQP_RC_SUCCESS;
}

vqp_rc_t vqpStdPutChar(vqpStd *aFile, char aChr)
{
    return vqpStdPutByte(aFile, static_cast<uint8_t>(aChr));
}

vqp_rc_t vqpStdGetCString(vqpStd *aFile, char *aBuffer, int32_t aSize)
{
    if (!isOpen(aFile)) {
        return EBADF;
    }
    if (aBuffer == nullptr || aSize < 1) {
        return EINVAL;
    }
    if (std::fgets(aBuffer, aSize, aFile->mFile) == nullptr && std::ferror(aFile->mFile) != 0) {
        return streamError(aFile);
    }
    return VQP_RC_SUCCESS;  // a line, or a clean end of file with the buffer untouched
}

vqp_rc_t vqpStdPutCString(vqpStd *aFile, const char *aText, size_t aMaximum, size_t *aCount)
{
    if (!isOpen(aFile)) {
        return EBADF;
    }
    // Null text counts as empty. strnlen stops at aMaximum, so text of at least that length needs
    // no terminator.
    size_t sLength = aText == nullptr ? 0 : strnlen(aText, aMaximum);
    size_t sWritten = sLength == 0 ? 0 : std::fwrite(aText, 1, sLength, aFile->mFile);
    if (aCount != nullptr) {
        *aCount = sWritten;
    }
    return sWritten == sLength ? VQP_RC_SUCCESS : streamError(aFile);
}

vqp_rc_t vqpStdRead(vqpStd *aFile, void *aBuffer, size_t aItemSize, size_t aItemCount, size_t *aItemsRead)
{
    if (!isOpen(aFile)) {
        return EBADF;
    }
    size_t sRead = std::fread(aBuffer, aItemSize, aItemCount, aFile->mFile);
    if (aItemsRead != nullptr) {
        *aItemsRead = sRead;
    }
    if (sRead == aItemCount) {
        return VQP_RC_SUCCESS;
    }
    // A short read at the end of the stream is not an error: aItemsRead still counts the whole
    // items that were delivered.
    return std::feof(aFile->mFile) != 0 ? VQP_RC_END_OF_FILE : streamError(aFile);
}

vqp_rc_t vqpStdWrite(vqpStd *aFile, const void *aData, size_t aItemSize, size_t aItemCount, size_t *aItemsWritten)
{
    if (!isOpen(aFile)) {
        return EBADF;
    }
    size_t sWritten = std::fwrite(aData, aItemSize, aItemCount, aFile->mFile);
    if (aItemsWritten != nullptr) {
        *aItemsWritten = sWritten;
    }
    return sWritten == aItemCount ? VQP_RC_SUCCESS : 1;
}

// Makes descriptor 2 a duplicate of the stream's descriptor, so everything written to standard
// error goes to that file from then on, even after aFile is closed.
vqp_bool_t vqpStdDupStderr(vqpStd aFile)
{
    if (aFile.mFile == nullptr) {
        return VQP_FALSE;
    }
    return dup2(fileno(aFile.mFile), 2) == 2 ? VQP_TRUE : VQP_FALSE;
}

// Replaces the text of aStr with the next line, newline included. VQP_RC_TRUNCATED means the line
// outgrew the string; the unread rest stays in the stream for the next call.
vqp_rc_t vqpStdGetString(vqpStd *aFile, struct vqp_str_t *aStr)
{
    if (!isOpen(aFile)) {
        return EBADF;
    }
    if (aStr == nullptr) {
        return EFAULT;
    }
    if (aStr->mSize == -1) {
        return EACCES;  // a constant text is never written
    }
    if (aStr->mSize > 0 && aStr->mString == nullptr) {
        vqp_rc_t sRc = vqpMemCalloc(reinterpret_cast<void **>(&aStr->mString), 1, static_cast<size_t>(aStr->mSize));
        if (sRc != VQP_RC_SUCCESS) {
            return sRc;
        }
    }
    if (aStr->mString == nullptr) {
        return ENOMEM;
    }
    int64_t sStep = aStr->mExtendSize;
    // A negative mSize stands for a capacity of -mSize - 1, so -9 means 8 bytes.
    int64_t sCapacity = aStr->mSize >= 0 ? aStr->mSize : -static_cast<int64_t>(aStr->mSize) - 1;
    // Only an mSize of 0 gives capacity 0 here, as -1 was refused above. The buffer starts at
    // exactly one step.
    if (sCapacity == 0) {
        if (sStep <= 0 || sStep > INT32_MAX) {
            return ENOMEM;
        }
        vqp_rc_t sRc = vqpMemRealloc(reinterpret_cast<void **>(&aStr->mString), static_cast<size_t>(sStep));
        if (sRc != VQP_RC_SUCCESS) {
            return sRc;
        }
        aStr->mSize = static_cast<int32_t>(sStep);
        sCapacity = sStep;
    }

    int64_t sLength = 0;
    aStr->mString[0] = '\0';
    for (;;) {
        int64_t sFree = sCapacity - sLength;
        // fgets needs room for a character and the terminator; with less it could make no
        // progress, so the code goes straight to growing.
        if (sFree >= 2) {
            char *sInto = aStr->mString + sLength;
            if (std::fgets(sInto, static_cast<int>(sFree > INT32_MAX ? INT32_MAX : sFree), aFile->mFile) == nullptr) {
                aStr->mString[sLength] = '\0';
                aStr->mLength = static_cast<int32_t>(sLength);
                if (std::ferror(aFile->mFile) != 0) {
                    return streamError(aFile);  // what was read so far stays in the string
                }
                // The end of the stream: a last line without a newline is still a line.
                return sLength > 0 ? VQP_RC_SUCCESS : VQP_RC_END_OF_FILE;
            }
            sLength += static_cast<int64_t>(std::strlen(sInto));
            aStr->mLength = static_cast<int32_t>(sLength);
            if (sLength > 0 && aStr->mString[sLength - 1] == '\n') {
                return VQP_RC_SUCCESS;
            }
            // Text without a newline at the end of the stream is the last line, so there is
            // nothing to grow for.
            if (std::feof(aFile->mFile) != 0) {
                return VQP_RC_SUCCESS;
            }
        }
        // No newline yet: grow by whole steps, or keep what fits.
        if (sStep <= 0 || aStr->mSize <= 0) {
            return VQP_RC_TRUNCATED;
        }
        // Rounds capacity + 1 up to a multiple of the step. With a step of 16, capacity 16 becomes
        // 32, and so does 20.
        int64_t sNewSize = sStep * ((sCapacity + 1 + sStep - 1) / sStep);
        if (sNewSize > INT32_MAX) {
            return VQP_RC_TRUNCATED;
        }
        if (vqpMemRealloc(reinterpret_cast<void **>(&aStr->mString), static_cast<size_t>(sNewSize)) !=
            VQP_RC_SUCCESS) {
            return VQP_RC_TRUNCATED;
        }
        aStr->mSize = static_cast<int32_t>(sNewSize);
        sCapacity = sNewSize;
    }
}
