// Portability layer over the operating system.
#pragma once

/* ==== Memory, terminated strings and character classes ==== */

#include <cerrno>
#include <cstddef>
#include <cstdint>

// Every vqp function that can fail returns 0 or an errno number of the platform,
// or one of the layer's own codes below.
typedef int32_t vqp_rc_t;

#define VQP_RC_SUCCESS      0
#define VQP_RC_EINVAL       EINVAL
#define VQP_RC_END_OF_FILE  40033  // end of file, peer closed, short write of formatted output
#define VQP_RC_DL_FAILURE   40034  // the dynamic loader failed
#define VQP_RC_TRUNCATED    40035  // text did not fit and was cut; a list did not fit its array
#define VQP_RC_IS_SUCCESS(aRc) ((aRc) == VQP_RC_SUCCESS)

// One-byte boolean; switches are tested for exactly VQP_TRUE.
typedef uint8_t vqp_bool_t;
#define VQP_TRUE  ((vqp_bool_t)1)
#define VQP_FALSE ((vqp_bool_t)0)

// Longest path handed to the system, terminator not counted.
#define VQP_PATH_MAX 4096

// Memory: the block comes back through an out-parameter; never ends the process.
vqp_rc_t vqpMemAlloc(void **aPtr, size_t aSize);
vqp_rc_t vqpMemAllocAlign(void **aPtr, size_t aSize, size_t aAlign);
vqp_rc_t vqpMemCalloc(void **aPtr, size_t aCount, size_t aSize);
vqp_rc_t vqpMemRealloc(void **aPtr, size_t aSize);
void     vqpMemFree(void *aPtr);
void     vqpMemFreeAlign(void *aPtr);

/* ==== end of Memory, terminated strings and character classes ==== */

/* ==== The printf engine ==== */

// The library formats all its text here, never through the system's formatted output.
// One interpreter (vqpPrintfCore) parses the format, fetches the arguments and renders
// each conversion through a table of three output operations; the table decides where
// the characters go (a stream, a caller's buffer, a library string). The engine keeps
// no state between calls and allocates nothing except the floating conversions' digit
// buffer. At most VQP_PRINTF_MAX_SPECS conversions and VQP_PRINTF_MAX_ARGS argument
// slots per call: a format that needs more is refused with EINVAL before anything is
// written. Formats are the library's own texts: outside text goes through "%s".
// Besides the usual conversions, S prints a vqp_str_t.

#include <cstdarg>

#define VQP_PRINTF_MAX_SPECS   100
#define VQP_PRINTF_MAX_ARGS    100
#define VQP_PRINTF_STAGE_SIZE  128

struct vqpStd;
struct vqp_str_t;
struct vqpPrintfContext;

// Where the characters go. mPutStr prints "(null)" for a null text whatever the length.
typedef struct vqpPrintfOutputOp {
    vqp_rc_t (*mPutChr)(struct vqpPrintfContext *aContext, char aChr);
    vqp_rc_t (*mPutStr)(struct vqpPrintfContext *aContext, const char *aStr, int64_t aLength);
    vqp_rc_t (*mPutPad)(struct vqpPrintfContext *aContext, char aChr, int64_t aCount);
} vqpPrintfOutputOp;

typedef struct vqpPrintfContext {
    int64_t                  mWritten;   // characters produced, also those a full buffer dropped
    struct vqpStd           *mFile;      // stream target
    int64_t                  mStaged;    // stream target: bytes waiting in mBuffer
    char                    *mBuffer;    // staging buffer (stream) or the caller's buffer
    int64_t                  mCapacity;  // VQP_PRINTF_STAGE_SIZE, or the caller's size
    struct vqp_str_t        *mTarget;    // string target
    const vqpPrintfOutputOp *mOp;
} vqpPrintfContext;

extern const vqpPrintfOutputOp gVqpPrintfOutputOpToFile;
extern const vqpPrintfOutputOp gVqpPrintfOutputOpToBuffer;

vqp_rc_t vqpPrintfPutChrToFile(vqpPrintfContext *aContext, char aChr);
vqp_rc_t vqpPrintfPutStrToFile(vqpPrintfContext *aContext, const char *aStr, int64_t aLength);
vqp_rc_t vqpPrintfPutPadToFile(vqpPrintfContext *aContext, char aChr, int64_t aCount);
vqp_rc_t vqpPrintfPutChrToBuffer(vqpPrintfContext *aContext, char aChr);
vqp_rc_t vqpPrintfPutStrToBuffer(vqpPrintfContext *aContext, const char *aStr, int64_t aLength);
vqp_rc_t vqpPrintfPutPadToBuffer(vqpPrintfContext *aContext, char aChr, int64_t aCount);

// The interpreter: the context's mOp (and its target fields) must be set.
vqp_rc_t vqpPrintfCore(vqpPrintfContext *aContext, const char *aFormat, va_list aArgs);

// Stream and standard-output targets: a failed write is returned (40033 for a short one).
vqp_rc_t vqpPrintf(const char *aFormat, ...);
vqp_rc_t vqpVprintf(const char *aFormat, va_list aArgs);
vqp_rc_t vqpFprintf(struct vqpStd *aFile, const char *aFormat, ...);
vqp_rc_t vqpVfprintf(struct vqpStd *aFile, const char *aFormat, va_list aArgs);

// Bounded buffer: terminated whenever aSize > 0; VQP_RC_TRUNCATED when the text was cut
// to aSize - 1 characters (always for aSize 0).
vqp_rc_t vqpSnprintf(char *aBuffer, size_t aSize, const char *aFormat, ...);
vqp_rc_t vqpVsnprintf(char *aBuffer, size_t aSize, const char *aFormat, va_list aArgs);
vqp_rc_t vqpVsnprintfSize(char *aBuffer, size_t aSize, int64_t *aLength, const char *aFormat,
                          va_list aArgs);

// The S conversion asks the library strings for a string's text and length (a heap
// string without a buffer gets it first; the length is measured when not yet known).
vqp_rc_t vqpStrPrintfGetText(struct vqp_str_t *aStr, const char **aText, int64_t *aLength);

/* ==== end of The printf engine ==== */

/* ==== Decimal text to and from double ==== */

// Text to double with the library's own rounding (never the platform's), and the
// digit strings of a double for the printf engine. Both are reentrant; the digit
// buffer belongs to the caller until vqpCStrDoubleToStringFree.

#define VQP_DOUBLE_DIGIT_BUFFER_SIZE 1024

#define VQP_DOUBLE_MODE_SIGNIFICANT 2  // count significant digits
#define VQP_DOUBLE_MODE_FIXED       3  // count digits after the point
#define VQP_DOUBLE_MODE_SHORTEST    4  // at most count significant digits, shortest form

#define VQP_DOUBLE_FINITE   0
#define VQP_DOUBLE_INFINITE 1
#define VQP_DOUBLE_NAN      2

// Reads a double from at most aBound bytes; bad text reads as +0.0 with result 0 and
// aEnd showing how far it got. ERANGE: overflow (signed infinity), underflow (signed
// zero) or an exponent beyond 64 bits.
vqp_rc_t vqpCStrToDouble(const char *aText, size_t aBound, double *aValue, const char **aEnd);

// The value is 0.D x 10^aPoint with D the text from *aDigits to *aEnd. Returns one of
// VQP_DOUBLE_FINITE, _INFINITE, _NAN; for the last two *aEnd is null and *aDigits still
// has to be released. Counts too large for the buffer are served with the digits that
// fit (the platform gives at most 17 significant digits anyway).
int32_t vqpCStrDoubleToString(int32_t aMode, int32_t aCount, int32_t *aPoint, vqp_bool_t *aNegative,
                              char **aDigits, char **aEnd, double aValue);
void vqpCStrDoubleToStringFree(char *aDigits);

/* ==== end of Decimal text to and from double ==== */

/* ==== Library strings ==== */

/* ==== end of Library strings ==== */

/* ==== Threads, locks, signals and layer start ==== */

/* ==== end of Threads, locks, signals and layer start ==== */

/* ==== Environment, files and streams ==== */

// The process environment (readers and writers serialised by two spin locks, so use
// these functions rather than the platform's), files by descriptor (open, read, write,
// copy, whole-file locks, status), buffered streams (vqpStd) and the wall clock.
// Path arguments follow the layer's path rule; a longer path is refused (ENAMETOOLONG).
// Stream handles are not locked: the platform's per-stream locking is all there is.

#include <cstdio>

// A buffered stream. The standard three are process-wide records.
typedef struct vqpStd {
    FILE *mFile;
} vqpStd;

extern vqpStd gVqpStdin;
extern vqpStd gVqpStdout;
extern vqpStd gVqpStderr;

// A file by descriptor; mHandle is -1 while no file is open.
typedef struct vqpFile {
    int32_t mHandle;
} vqpFile;

#define VQP_FILE_INITIALIZER { -1 }

// How vqpFileOpen opens a path.
#define VQP_FILE_READ            0  // read-only
#define VQP_FILE_CREATE_NEW      1  // write-only, created; an existing file is EEXIST
#define VQP_FILE_CREATE_TRUNCATE 2  // write-only, created or emptied
#define VQP_FILE_APPEND          3  // write-only at the end of an existing file

#define VQP_FILE_TYPE_OTHER     0
#define VQP_FILE_TYPE_REGULAR   1
#define VQP_FILE_TYPE_DIRECTORY 2
#define VQP_FILE_TYPE_CHAR      3
#define VQP_FILE_TYPE_BLOCK     4
#define VQP_FILE_TYPE_FIFO      5
#define VQP_FILE_TYPE_LINK      6
#define VQP_FILE_TYPE_SOCKET    7

typedef struct vqpFileStatInfo {
    uint32_t mPermission;   // mode & 0777
    uint32_t mType;         // VQP_FILE_TYPE_*
    uint64_t mFileSize;     // bytes; a block device's own size when the status says 0
    int64_t  mAccessTime;   // microseconds, whole seconds only
    int64_t  mModifyTime;
    int64_t  mChangeTime;
} vqpFileStatInfo;

// Wall-clock time and its local breakdown.
typedef struct vqpTimeValue {
    int64_t mSec;
    int64_t mUsec;
} vqpTimeValue;

typedef struct vqpTimeParts {
    int32_t mYear;     // e.g. 2026
    int32_t mMonth;    // 1 to 12
    int32_t mDay;      // 1 to 31
    int32_t mHour;
    int32_t mMinute;
    int32_t mSecond;
} vqpTimeParts;

// Environment. vqpEnvGet's pointer points into the environment and stays valid until
// the variable changes.
vqp_rc_t vqpEnvGet(const char *aName, char **aValue);
vqp_rc_t vqpEnvSet(const char *aName, const char *aValue, int32_t aOverwrite);
vqp_rc_t vqpEnvList(char **aArray, int32_t aCount, int32_t *aTotal);

// Files by descriptor. A created file gets exactly aMode, whatever the creation mask.
vqp_rc_t vqpFileOpen(vqpFile *aFile, const char *aPath, int32_t aHow, uint32_t aMode);
vqp_rc_t vqpFileRead(vqpFile *aFile, void *aBuffer, size_t aSize, size_t *aRead);  // 0 bytes: 40033
vqp_rc_t vqpFileWrite(vqpFile *aFile, const void *aData, size_t aSize);            // all of it
vqp_rc_t vqpFileClose(vqpFile *aFile);
vqp_rc_t vqpFileCopy(const char *aSource, const char *aTarget, vqp_bool_t aOverwrite);
vqp_rc_t vqpFileLock(vqpFile *aFile);
vqp_rc_t vqpFileTryLock(vqpFile *aFile);   // EBUSY when another process holds it
vqp_rc_t vqpFileUnlock(vqpFile *aFile);
vqp_rc_t vqpFileStat(vqpFile *aFile, vqpFileStatInfo *aInfo);
vqp_rc_t vqpFileStatAtPath(const char *aPath, vqpFileStatInfo *aInfo, vqp_bool_t aFollow);

// Clock.
vqp_rc_t vqpTimeNow(vqpTimeValue *aTime);
vqp_rc_t vqpTimeLocal(int64_t aSec, vqpTimeParts *aParts);

// Streams.
vqpStd  *vqpStdGetStdin(void);
vqpStd  *vqpStdGetStdout(void);
vqpStd  *vqpStdGetStderr(void);
vqp_rc_t vqpStdOpen(vqpStd *aFile, const char *aPath, const char *aMode);
vqp_rc_t vqpStdClose(vqpStd *aFile);
vqp_rc_t vqpStdFlush(vqpStd *aFile);
vqp_rc_t vqpStdIsEOF(vqpStd *aFile, vqp_bool_t *aIsEOF);
vqp_bool_t vqpStdIsTTY(vqpStd *aFile);
int32_t  vqpStdGetError(vqpStd *aFile);
void     vqpStdClearError(vqpStd *aFile);
vqp_rc_t vqpStdTell(vqpStd *aFile, int64_t *aPosition);
vqp_rc_t vqpStdSeek(vqpStd *aFile, int64_t aOffset, int32_t aWhence, int64_t *aPosition);
vqp_rc_t vqpStdGetByte(vqpStd *aFile, uint8_t *aByte);
vqp_rc_t vqpStdGetChar(vqpStd *aFile, char *aChr);
vqp_rc_t vqpStdUngetByte(vqpStd *aFile, uint8_t aByte);
vqp_rc_t vqpStdPutByte(vqpStd *aFile, uint8_t aByte);
vqp_rc_t vqpStdPutChar(vqpStd *aFile, char aChr);
vqp_rc_t vqpStdGetCString(vqpStd *aFile, char *aBuffer, int32_t aSize);
vqp_rc_t vqpStdPutCString(vqpStd *aFile, const char *aText, size_t aMaximum, size_t *aCount);
vqp_rc_t vqpStdRead(vqpStd *aFile, void *aBuffer, size_t aItemSize, size_t aItemCount,
                    size_t *aItemsRead);
vqp_rc_t vqpStdWrite(vqpStd *aFile, const void *aData, size_t aItemSize, size_t aItemCount,
                     size_t *aItemsWritten);
vqp_rc_t vqpStdGetString(vqpStd *aFile, struct vqp_str_t *aStr);
vqp_bool_t vqpStdDupStderr(vqpStd aFile);

/* ==== end of Environment, files and streams ==== */

/* ==== Sockets and name resolution ==== */

// Sockets for the communication layer. A vqpSock belongs to its link; nothing
// here keeps state or retries: EINTR and EAGAIN reach the caller. A closed peer
// is VQP_RC_END_OF_FILE, never a zero-length success. Sends never raise SIGPIPE.
// Time limits are signed microseconds, applied to each single wait.

#include <netdb.h>
#include <sys/socket.h>

#ifndef VQP_TIME_INFINITE
#define VQP_TIME_INFINITE INT64_MAX  // no time limit
#endif

#define VQP_POLL_IN  1  // readable
#define VQP_POLL_OUT 4  // writable

// Largest count one transfer call accepts.
#define VQP_SOCK_MAX_TRANSFER ((size_t)INT32_MAX)

typedef struct vqpSock {
    int32_t    mHandle;     // descriptor, -1 after a failed open
    vqp_bool_t mBlockMode;  // VQP_TRUE while the descriptor is blocking
} vqpSock;

vqp_rc_t vqpSockInitialize(void);
vqp_rc_t vqpSockFinalize(void);
vqp_rc_t vqpSockOpen(vqpSock *aSock, int32_t aFamily, int32_t aType, int32_t aProtocol);
vqp_rc_t vqpSockClose(vqpSock *aSock);
vqp_rc_t vqpSockShutdown(vqpSock *aSock, int32_t aDirection);
vqp_rc_t vqpSockGetBlockMode(vqpSock *aSock, vqp_bool_t *aMode);
vqp_rc_t vqpSockSetBlockMode(vqpSock *aSock, vqp_bool_t aMode);
vqp_rc_t vqpSockGetOpt(vqpSock *aSock, int32_t aLevel, int32_t aOption, void *aValue,
                       socklen_t *aLength);
vqp_rc_t vqpSockSetOpt(vqpSock *aSock, int32_t aLevel, int32_t aOption, const void *aValue,
                       socklen_t aLength);
vqp_rc_t vqpSockBind(vqpSock *aSock, const struct sockaddr *aAddr, socklen_t aAddrLen,
                     vqp_bool_t aReuse);
vqp_rc_t vqpSockListen(vqpSock *aSock, int32_t aBacklog);
vqp_rc_t vqpSockAccept(vqpSock *aNewSock, vqpSock *aListenSock, struct sockaddr *aAddr,
                       socklen_t *aAddrLen);
vqp_rc_t vqpSockGetName(vqpSock *aSock, struct sockaddr *aAddr, socklen_t *aAddrLen);
vqp_rc_t vqpSockGetPeerName(vqpSock *aSock, struct sockaddr *aAddr, socklen_t *aAddrLen);

vqp_rc_t vqpSockConnect(vqpSock *aSock, const struct sockaddr *aAddr, socklen_t aAddrLen);
vqp_rc_t vqpSockTimedConnect(vqpSock *aSock, const struct sockaddr *aAddr, socklen_t aAddrLen,
                             int64_t aTimeout);
// 0 when ready (an error or hang-up counts as ready), ETIMEDOUT, or the wait's errno.
vqp_rc_t vqpSockPoll(vqpSock *aSock, uint32_t aEvents, int64_t aTimeout);

vqp_rc_t vqpSockRecv(vqpSock *aSock, void *aBuffer, size_t aSize, size_t *aReceived,
                     int32_t aFlags);
vqp_rc_t vqpSockRecvFrom(vqpSock *aSock, void *aBuffer, size_t aSize, size_t *aReceived,
                         int32_t aFlags, struct sockaddr *aAddr, socklen_t *aAddrLen);
vqp_rc_t vqpSockRecvAll(vqpSock *aSock, void *aBuffer, size_t aSize, size_t *aReceived,
                        int32_t aFlags, int64_t aTimeout);
vqp_rc_t vqpSockSend(vqpSock *aSock, const void *aData, size_t aSize, size_t *aSent,
                     int32_t aFlags);
vqp_rc_t vqpSockSendTo(vqpSock *aSock, const void *aData, size_t aSize, size_t *aSent,
                       int32_t aFlags, const struct sockaddr *aAddr, socklen_t aAddrLen);
vqp_rc_t vqpSockSendAll(vqpSock *aSock, const void *aData, size_t aSize, size_t *aSent,
                        int32_t aFlags, int64_t aTimeout);

// Name resolution. The resolver's own failures come back as its negative codes.
vqp_rc_t vqpInetAddrToStr(int32_t aFamily, const void *aAddr, char *aBuffer, size_t aSize);
vqp_rc_t vqpInetStrToAddr(int32_t aFamily, const char *aText, void *aAddr);
// The entry is the platform's shared storage: not for concurrent use.
vqp_rc_t vqpInetGetHostByName(struct hostent **aEntry, const char *aName);
vqp_rc_t vqpInetGetHostByAddr(struct hostent **aEntry, const void *aAddr, socklen_t aAddrLen,
                              int32_t aFamily);
vqp_rc_t vqpInetGetAddrInfo(struct addrinfo **aList, const char *aHost, const char *aService,
                            int32_t aSockType, int32_t aFlags, int32_t aFamily);
void     vqpInetFreeAddrInfo(struct addrinfo *aList);
vqp_rc_t vqpInetGetNameInfo(const struct sockaddr *aAddr, socklen_t aAddrLen, char *aHost,
                            size_t aHostSize, int32_t aFlags);
vqp_rc_t vqpInetGetServInfo(const struct sockaddr *aAddr, socklen_t aAddrLen, char *aService,
                            size_t aServiceSize, int32_t aFlags);
vqp_rc_t vqpInetGetStrError(int32_t aCode, const char **aText);

/* ==== end of Sockets and name resolution ==== */

/* ==== Dynamic loading and shared memory ==== */

// Run-time libraries of the communication layer and System V shared memory.
// A vqpDl and a vqpShm belong to their holder. Loader failures come back as
// VQP_RC_DL_FAILURE with the loader's text kept in the handle (the platform's
// own text is per thread and is copied right after the failing call). A file
// name that does not fit is refused with ENAMETOOLONG, never cut: a cut name
// could load another library.

#define VQP_DL_ERROR_SIZE     1024
#define VQP_DL_FILE_NAME_SIZE 1024

typedef struct vqpDl {
    void *mLibrary;                   // the loader's handle, null while not open
    char  mError[VQP_DL_ERROR_SIZE];  // last loader message, empty after success
} vqpDl;

vqp_rc_t    vqpDlOpen(vqpDl *aDl, const char *aDir, const char *aName, vqp_bool_t aAddPrefix);
vqp_rc_t    vqpDlClose(vqpDl *aDl);
void       *vqpDlSym(vqpDl *aDl, const char *aSymbol);
const char *vqpDlError(vqpDl *aDl);

typedef struct vqpShm {
    int32_t  mShmId;    // -1 when the segment was not found
    void    *mAddress;  // null while not attached
    uint64_t mSegSize;  // read from the system when attached
} vqpShm;

// Key 0 (the system's private key) is refused with EINVAL.
vqp_rc_t vqpShmCreate(int32_t aKey, uint64_t aSize, int32_t aPermission);
vqp_rc_t vqpShmDestroy(int32_t aKey);
vqp_rc_t vqpShmAttach(vqpShm *aShm, int32_t aKey);
vqp_rc_t vqpShmDetach(vqpShm *aShm);

/* ==== end of Dynamic loading and shared memory ==== */

/* ==== Processes, call stacks, symbols and mathematics ==== */

// Processes, call stacks named through the ELF symbol tables of the loaded
// objects, and mathematics wrappers that turn errno into result codes. The
// library itself starts no process; these serve tools and tests. Nothing here
// keeps state except vqpProcNoCldWait, which changes the process's SIGCHLD action.

#include <sys/types.h>

typedef struct vqpProc {
    pid_t mPid;
} vqpProc;

typedef struct vqpProcStat {
    pid_t   mPid;
    int32_t mState;   // 1 when the child exited or was ended by a signal
    int32_t mStatus;  // the platform's raw wait status when mState is 1, else 0
} vqpProcStat;

vqp_rc_t vqpProcWait(vqpProc *aProc, vqpProcStat *aStat, vqp_bool_t aBlock);
vqp_rc_t vqpProcKill(vqpProc *aProc);
[[noreturn]] void vqpProcExit(int32_t aStatus);
[[noreturn]] void vqpProcAbort(void);
vqp_rc_t vqpProcFromPID(vqpProc *aProc, pid_t aPid);
vqp_rc_t vqpProcIsAlive(vqpProc *aProc, vqp_bool_t *aIsAlive);
vqp_rc_t vqpProcIsAliveByPID(pid_t aPid, vqp_bool_t *aIsAlive);
vqp_rc_t vqpProcNoCldWait(void);

// Mathematics: errno of the platform's function, EDOM turned into EINVAL where
// the table of the layer says so; ERANGE passes through.
vqp_rc_t vqpMathAcos(double aValue, double *aResult);
vqp_rc_t vqpMathAsin(double aValue, double *aResult);
vqp_rc_t vqpMathAtan(double aValue, double *aResult);
vqp_rc_t vqpMathAtan2(double aY, double aX, double *aResult);
vqp_rc_t vqpMathCos(double aValue, double *aResult);
vqp_rc_t vqpMathSin(double aValue, double *aResult);
vqp_rc_t vqpMathTan(double aValue, double *aResult);
vqp_rc_t vqpMathCosh(double aValue, double *aResult);
vqp_rc_t vqpMathSinh(double aValue, double *aResult);
vqp_rc_t vqpMathTanh(double aValue, double *aResult);
vqp_rc_t vqpMathExp(double aValue, double *aResult);
vqp_rc_t vqpMathLog(double aValue, double *aResult);
vqp_rc_t vqpMathLog10(double aValue, double *aResult);
vqp_rc_t vqpMathFrexp(double aValue, int32_t *aExponent, double *aFraction);
vqp_rc_t vqpMathLdexp(double aValue, int32_t aExponent, double *aResult);
vqp_rc_t vqpMathModf(double aValue, double *aIntegral, double *aFraction);
vqp_rc_t vqpMathPow(double aBase, double aPower, double *aResult);
vqp_rc_t vqpMathSqrt(double aValue, double *aResult);
vqp_rc_t vqpMathFmod(double aX, double aY, double *aResult);
vqp_rc_t vqpMathCeil(double aValue, double *aResult);
vqp_rc_t vqpMathFabs(double aValue, double *aResult);
vqp_rc_t vqpMathFloor(double aValue, double *aResult);
vqp_rc_t vqpMathGetException(void);

/* ==== end of Processes, call stacks, symbols and mathematics ==== */

