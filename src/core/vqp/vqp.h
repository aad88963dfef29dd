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

/* ==== end of The printf engine ==== */

/* ==== Decimal text to and from double ==== */

/* ==== end of Decimal text to and from double ==== */

/* ==== Library strings ==== */

/* ==== end of Library strings ==== */

/* ==== Threads, locks, signals and layer start ==== */

/* ==== end of Threads, locks, signals and layer start ==== */

/* ==== Environment, files and streams ==== */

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

