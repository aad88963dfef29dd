// Portability layer over the operating system.
#pragma once

/* ==== Memory, terminated strings and character classes ==== */

// The floor of the layer: result codes, the boolean, the path rule, memory,
// bounded functions on terminated strings, the character-class table and a
// halving search. Everything here is reentrant and keeps no state.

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
// Clears VQP_MEM_WIPE_STACK_SIZE bytes of the stack below the caller's frame, where the
// calls it has made left their frames: their locals, and the vector registers that the C
// library and the dynamic loader save there, may still hold a secret those calls handled.
#define VQP_MEM_WIPE_STACK_SIZE 16384
void     vqpMemWipeStack(void);

// Path arguments: every function that hands a path to the system passes it through
// vqpPathArgCheck first. A null path becomes the empty string; a path whose
// terminator is not within its first VQP_PATH_MAX bytes is refused with
// ENAMETOOLONG (acting on a cut prefix would reach a different file); any other
// path is used in place. *aOut is set only on success. Nothing is allocated.
vqp_rc_t vqpPathArgCheck(const char *aPath, const char **aOut);

// Terminated strings. Lengths and indexes count bytes.

// Bytes before the terminator, at most aMaximum; 0 for a null text.
size_t vqpCStrLen(const char *aText, size_t aMaximum);

// Parses an integer from at most aBound bytes of aText: an optional sign, then
// digits of aBase (0 picks 8 for a leading '0', 16 for a "0x" prefix followed
// by a hexadecimal digit, 10 otherwise; 16 accepts the "0x" prefix too). No white
// space is skipped. A magnitude above 2^64-1 saturates to 2^64-1 with ERANGE while
// the rest of the digits are still consumed. Without a number: sign +1,
// magnitude 0, end at the start of the text, result 0. aEnd may be null.
// EFAULT for a null text, sign or magnitude; EINVAL for a base outside 0, 2..36.
vqp_rc_t vqpCStrToInt64(const char *aText, size_t aBound, int32_t *aSign, uint64_t *aMagnitude,
                        int32_t aBase, const char **aEnd);
// As vqpCStrToInt64; a magnitude above 2^32-1 stores 0xFFFFFFFF and gives ERANGE.
// A failure of the 64-bit parse is returned as it is and leaves *aValue alone.
vqp_rc_t vqpCStrToInt32(const char *aText, size_t aBound, int32_t *aSign, uint32_t *aValue,
                        int32_t aBase, const char **aEnd);

// Search flags of the find functions; they combine.
#define VQP_STR_CASE_INSENSITIVE 1  // compare after ASCII lower-casing both sides
#define VQP_STR_SEARCH_BACKWARD  2  // search from aStart toward the start of the text

// Finds aChar in aText from index aStart; *aIndex receives its position.
// EINVAL for an empty text or aStart outside 0..length; ENOENT when not found.
// Backward from aStart == length compares the terminator first.
vqp_rc_t vqpCStrFindChar(const char *aText, int aChar, int32_t *aIndex, int32_t aStart,
                         int32_t aFlags);
// Finds aSought inside aText from index aStart; *aIndex receives where it begins.
// EINVAL for an empty text, a null or empty aSought, aStart outside 0..length;
// ENOENT when not found.
vqp_rc_t vqpCStrFindCStr(const char *aText, const char *aSought, int32_t *aIndex, int32_t aStart,
                         int32_t aFlags);

// Character classes: ASCII only and locale-free. Bytes 0x80-0xFF and EOF have
// no class; the index is the character taken as a signed byte, plus 128.
#define VQP_CHAR_CLASS_CNTRL  0x001
#define VQP_CHAR_CLASS_PRINT  0x002
#define VQP_CHAR_CLASS_GRAPH  0x004
#define VQP_CHAR_CLASS_DIGIT  0x008
#define VQP_CHAR_CLASS_PUNCT  0x010
#define VQP_CHAR_CLASS_SPACE  0x020
#define VQP_CHAR_CLASS_XDIGIT 0x040
#define VQP_CHAR_CLASS_UPPER  0x080
#define VQP_CHAR_CLASS_LOWER  0x100
#define VQP_CHAR_CLASS_ALPHA  (VQP_CHAR_CLASS_UPPER | VQP_CHAR_CLASS_LOWER)
#define VQP_CHAR_CLASS_ALNUM  (VQP_CHAR_CLASS_ALPHA | VQP_CHAR_CLASS_DIGIT)

extern const uint16_t gVqpCharClassTable[256];

inline int vqpCharClassOf(int aChar)
{
    return gVqpCharClassTable[static_cast<signed char>(aChar) + 128];
}

// ASCII-only case folding by the class table: bytes above 0x7F never change.
inline unsigned char vqpCharToUpper(unsigned char aChar)
{
    return (vqpCharClassOf(static_cast<char>(aChar)) & VQP_CHAR_CLASS_LOWER) != 0
               ? static_cast<unsigned char>(aChar - 32)
               : aChar;
}

inline unsigned char vqpCharToLower(unsigned char aChar)
{
    return (vqpCharClassOf(static_cast<char>(aChar)) & VQP_CHAR_CLASS_UPPER) != 0
               ? static_cast<unsigned char>(aChar + 32)
               : aChar;
}

// Halving search of aCount elements of aSize bytes sorted by aCompare (key,
// element). *aFound receives the matching element or null; 0 or ENOENT.
vqp_rc_t vqpSearchBinary(const void *aKey, const void *aBase, size_t aCount, size_t aSize,
                         int (*aCompare)(const void *aKey, const void *aElement), void **aFound);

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

// vqp_str_t: a text with a cached length and a storage policy (mSize):
//   > 0   a heap buffer of mSize bytes, allocated zeroed on first use; its holder frees mString;
//   0     no buffer yet; the first write grows one (needs mExtendSize > 0);
//   -1    a constant text, never written (writes give EACCES and change nothing);
//   < -1  a caller's fixed buffer of ~mSize bytes (a 257-byte buffer is -258).
// A string grows, in multiples of mExtendSize, only when that step is above 0; one that
// cannot grow is cut to fit and the write reports VQP_RC_TRUNCATED with the text kept
// and terminated. mLength is -1 until measured. A string belongs to one holder: no lock.

#include <cstdarg>

typedef struct vqp_str_t {
    int32_t mExtendSize;   // growth step; grows only when above 0
    int32_t mSize;         // storage policy and capacity, see above
    int32_t mLength;       // bytes of the text, -1 when not yet measured
    char   *mString;
} vqp_str_t;

// Set-ups: a growable heap string, a fixed string over a caller's buffer, a constant.
#define VQP_STR_INIT_HEAP(aStep, aSize)   {(aStep), (aSize), 0, nullptr}
#define VQP_STR_INIT_FIXED(aBuffer)       {0, -(int32_t)sizeof(aBuffer) - 1, 0, (aBuffer)}
#define VQP_STR_INIT_CONST(aText)         {0, -1, -1, (char *)(aText)}

// Writing.
vqp_rc_t vqpStrCpyBuffer(vqp_str_t *aStr, const char *aBytes, size_t aCount);
vqp_rc_t vqpStrCatBuffer(vqp_str_t *aStr, const char *aBytes, size_t aCount);
vqp_rc_t vqpStrCpyFormat(vqp_str_t *aStr, const char *aFormat, ...);
vqp_rc_t vqpStrCpyFormatArgs(vqp_str_t *aStr, const char *aFormat, va_list aArgs);
vqp_rc_t vqpStrCatFormat(vqp_str_t *aStr, const char *aFormat, ...);
vqp_rc_t vqpStrCatFormatArgs(vqp_str_t *aStr, const char *aFormat, va_list aArgs);
vqp_rc_t vqpStrReplaceChar(vqp_str_t *aStr, char aFrom, char aTo, int32_t aStart, int32_t aCount);
vqp_rc_t vqpStrUpper(vqp_str_t *aStr);
vqp_rc_t vqpStrLower(vqp_str_t *aStr);

// Reading. Positions are indexes into the text; aFrom is exclusive (-1: from the start
// forward, or from the end backward), so passing the previous hit walks all of them.
vqp_rc_t vqpStrToInteger(vqp_str_t *aStr, int32_t *aSign, uint64_t *aValue, int32_t *aEndIndex,
                         int32_t aStart, int32_t aBase);
int      vqpStrCmp(vqp_str_t *aStr1, vqp_str_t *aStr2, int32_t aFlags);
int      vqpStrCmpCString(vqp_str_t *aStr, const char *aText, int32_t aFlags);
vqp_rc_t vqpStrFindChar(vqp_str_t *aStr, char aChr, int32_t *aIndex, int32_t aFrom, int32_t aFlags);
vqp_rc_t vqpStrFindCharSet(vqp_str_t *aStr, const char *aSet, int32_t *aIndex, int32_t aFrom, int32_t aFlags);
vqp_rc_t vqpStrFindCString(vqp_str_t *aStr, const char *aText, int32_t *aIndex, int32_t aFrom, int32_t aFlags);

// The printf engine's string target.
extern const struct vqpPrintfOutputOp gVqpStrPrintfOutputOpToString;
vqp_rc_t vqpStrPrintfPutChrToString(struct vqpPrintfContext *aContext, char aChr);
vqp_rc_t vqpStrPrintfPutStrToString(struct vqpPrintfContext *aContext, const char *aStr, int64_t aLength);
vqp_rc_t vqpStrPrintfPutPadToString(struct vqpPrintfContext *aContext, char aChr, int64_t aCount);

/* ==== end of Library strings ==== */

/* ==== Threads, locks, signals and layer start ==== */

// Concurrency primitives and the layer's start. The once-control and the spin
// lock are the only atomics of the layer (claim by compare-and-swap, release
// store or exchange); waiters sleep by timed waits, never busy-loop beyond the
// spin count. Mutexes and reader-writer locks are the platform's; callers treat
// a nonzero result as a broken invariant. Signal masks are per thread; the
// default block set and the fault handler are process-wide, written at start-up
// and by the assertion, and not locked.

#include <atomic>
#include <pthread.h>
#include <sched.h>

// Layer start: saves the starting thread's signal mask and picks the default
// spin count from the CPU count. Runs once; every call returns that first
// result (0, or the CPU count's failure). vqpFinalize does nothing.
vqp_rc_t vqpInitialize(void);
vqp_rc_t vqpFinalize(void);

// Once-control: 0 not run, 1 running, 2 done; never goes back. Define as
//   static vqpThrOnceControl sOnce = VQP_THR_ONCE_INITIALIZER;
// vqpThrOnce runs aInit exactly once per control for the whole process; callers
// that arrive while it runs wait (sleeping) until it has finished, and its
// effects are visible to every caller once vqpThrOnce returns. A failed
// initialiser keeps its result in a global of its own and still ends done.
typedef std::atomic<int32_t> vqpThrOnceControl;
#define VQP_THR_ONCE_INITIALIZER 0
void vqpThrOnce(vqpThrOnceControl *aControl, void (*aInit)(void));
// Waiters' back-off in microseconds: 200, doubling while below 50000, then 100000.
int32_t vqpThrOnceNextSleep(int32_t aCurrentUsec);

typedef pthread_mutex_t vqpThrMutex;
#define VQP_THR_MUTEX_DEFAULT    0
#define VQP_THR_MUTEX_ERRORCHECK 1
#define VQP_THR_MUTEX_RECURSIVE  2
// EINVAL for any other kind, and nothing is created.
vqp_rc_t vqpThrMutexCreate(vqpThrMutex *aMutex, int32_t aKind);
inline vqp_rc_t vqpThrMutexDestroy(vqpThrMutex *aMutex) { return pthread_mutex_destroy(aMutex); }
inline vqp_rc_t vqpThrMutexLock(vqpThrMutex *aMutex) { return pthread_mutex_lock(aMutex); }
inline vqp_rc_t vqpThrMutexTryLock(vqpThrMutex *aMutex) { return pthread_mutex_trylock(aMutex); }
inline vqp_rc_t vqpThrMutexUnlock(vqpThrMutex *aMutex) { return pthread_mutex_unlock(aMutex); }

typedef pthread_rwlock_t vqpThrRwlock;
#define VQP_THR_RWLOCK_DEFAULT 0
// EINVAL for any other kind, and nothing is created.
vqp_rc_t vqpThrRwlockCreate(vqpThrRwlock *aLock, int32_t aKind);
inline vqp_rc_t vqpThrRwlockDestroy(vqpThrRwlock *aLock) { return pthread_rwlock_destroy(aLock); }
inline vqp_rc_t vqpThrRwlockLockRead(vqpThrRwlock *aLock) { return pthread_rwlock_rdlock(aLock); }
inline vqp_rc_t vqpThrRwlockLockWrite(vqpThrRwlock *aLock) { return pthread_rwlock_wrlock(aLock); }
inline vqp_rc_t vqpThrRwlockUnlock(vqpThrRwlock *aLock) { return pthread_rwlock_unlock(aLock); }

// Spin lock: mValue 1 free, 0 held; mSpinCount is how often a waiter reads a
// held lock before it sleeps, -1 for the process default. A waiter sleeps 200
// microseconds, doubling up to 102400. Static set-up: VQP_SPIN_LOCK_INITIALIZER.
typedef struct vqpSpinLock {
    std::atomic<int32_t> mValue;
    int32_t              mSpinCount;
} vqpSpinLock;
#define VQP_SPIN_LOCK_INITIALIZER {1, -1}
void       vqpSpinLockInit(vqpSpinLock *aLock, int32_t aSpinCount);
// The waiting path of vqpSpinLockLock: spin, then sleep, until the lock is taken.
void       vqpSpinLockLockWait(vqpSpinLock *aLock);

inline vqp_bool_t vqpSpinLockTryLock(vqpSpinLock *aLock)
{
    int32_t sExpected = 1;
    return aLock->mValue.compare_exchange_strong(sExpected, 0, std::memory_order_acquire,
                                                 std::memory_order_relaxed)
               ? VQP_TRUE
               : VQP_FALSE;
}

inline void vqpSpinLockLock(vqpSpinLock *aLock)
{
    if (aLock->mValue.load(std::memory_order_relaxed) != 1 || vqpSpinLockTryLock(aLock) != VQP_TRUE) {
        vqpSpinLockLockWait(aLock);
    }
}

inline void vqpSpinLockUnlock(vqpSpinLock *aLock)
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    (void)aLock->mValue.exchange(1, std::memory_order_seq_cst);
}

int32_t    vqpSpinWaitGetDefaultSpinCount(void);
void       vqpSpinWaitSetDefaultSpinCount(int32_t aCount);
// Spin lock back-off in microseconds: doubles while at most 99999, then 102400.
int32_t    vqpSpinWaitNextSleep(int32_t aCurrentUsec);

// Threads. The library itself starts none.
typedef struct vqpThr {
    void      *mArg;
    void    *(*mFunc)(void *);
    pthread_t  mHandle;
} vqpThr;
vqp_rc_t vqpThrCreate(vqpThr *aThr, const pthread_attr_t *aAttr, void *(*aFunc)(void *), void *aArg);
vqp_rc_t vqpThrJoin(vqpThr *aThr, void **aResult);
inline void vqpThrYield(void) { sched_yield(); }

// A barrier across the process's threads, for a fast side that must not pay a fence: after
// vqpThrProcessBarrierRegister succeeded once, vqpThrProcessBarrier returns only when every
// thread of the process has passed a full memory barrier since the call began. The
// register call fails where the kernel cannot do this; callers then fence both sides.
vqp_rc_t vqpThrProcessBarrierRegister(void);
vqp_rc_t vqpThrProcessBarrier(void);

// Signals. Kinds of vqpSignalBlock and vqpSignalUnblock; any other gives EINVAL.
#define VQP_SIGNAL_INT  0
#define VQP_SIGNAL_PIPE 1
vqp_rc_t vqpSignalGetDefaultBlockSet(void);
vqp_rc_t vqpSignalBlockDefault(void);
// Blocks everything but SIGILL, SIGABRT, SIGFPE, SIGSEGV, SIGTRAP and SIGBUS.
vqp_rc_t vqpSignalBlockAll(void);
vqp_rc_t vqpSignalBlock(int32_t aKind);
vqp_rc_t vqpSignalUnblock(int32_t aKind);

// The fault handler, called as (signal number, call stack of the fault) for
// SIGINT, SIGILL, SIGABRT, SIGFPE, SIGSEGV, SIGTRAP, SIGPIPE and SIGBUS; the
// stack may be null when none could be captured. A null handler removes it and
// gives the signals their default actions back.
struct vqpCallstack;
typedef void (*vqpSignalExceptionHandler)(int32_t aSignal, struct vqpCallstack *aStack);
vqp_rc_t vqpSignalSetExceptionHandler(vqpSignalExceptionHandler aHandler);

// System queries; each returns 0 or an errno number.
typedef struct vqpCPUTimes {
    uint64_t mUserUsec;
    uint64_t mSystemUsec;
} vqpCPUTimes;
vqp_rc_t vqpSysGetCPUCount(uint32_t *aCount);           // CPUs online, at least 1
vqp_rc_t vqpSysGetPageSize(size_t *aSize);
vqp_rc_t vqpSysGetBlockSize(size_t *aSize);             // always 512
vqp_rc_t vqpSysGetHandleLimit(uint32_t *aLimit);        // soft limit on open files
vqp_rc_t vqpSysSetHandleLimit(uint32_t aLimit);         // keeps the hard limit
vqp_rc_t vqpSysGetHostName(char *aBuffer, size_t aSize);
// The real user's login name; a cut name gives VQP_RC_TRUNCATED.
vqp_rc_t vqpSysGetUserName(char *aBuffer, size_t aSize);
vqp_rc_t vqpSysGetCPUTimes(vqpCPUTimes *aTimes);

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
// Opens aPath for appending, creating it readable and writable by its owner only (0600);
// a symbolic link at aPath is refused (ELOOP) rather than followed.
vqp_rc_t vqpStdOpenAppendPrivate(vqpStd *aFile, const char *aPath);
vqp_rc_t vqpStdClose(vqpStd *aFile);
vqp_rc_t vqpStdFlush(vqpStd *aFile);
// Makes aBuffer the stream's buffer: the caller owns it (and may wipe it once the stream
// is closed) and keeps it alive until then. Before the first read or write only.
vqp_rc_t vqpStdSetBuffer(vqpStd *aFile, char *aBuffer, size_t aSize);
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
// A socket file whose listener's queue is full is tried again until the time-out
// (ETIMEDOUT), as a TCP connect waits for its answer.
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

// Child's standard input, output and error; a null entry keeps the parent's.
typedef struct vqpProcPipeOpt {
    vqpFile *mStdin;
    vqpFile *mStdout;
    vqpFile *mStderr;
} vqpProcPipeOpt;

// Storage handed out by vqpProcFindPath; lives until vqpProcAllocListFree.
typedef struct vqpProcAllocNode vqpProcAllocNode;
typedef struct vqpProcAllocList {
    vqpProcAllocNode *mHead;
} vqpProcAllocList;

#define VQP_PROC_ALLOC_LIST_INITIALIZER { nullptr }

void vqpProcAllocListFree(vqpProcAllocList *aList);

// Argument and environment vectors are null-terminated; the arguments exclude
// the program name. No shell is involved.
vqp_rc_t vqpProcFindPath(const char *aFile, const char **aPath, vqpProcAllocList *aList,
                         vqp_bool_t aSearchPath);
vqp_rc_t vqpProcExecEnv(const char *aFile, char *const *aArgs, char *const *aEnv,
                        vqp_bool_t aAppendEnv, vqp_bool_t aSearchPath);
// 0 once the child's exec succeeded; otherwise the child's error, the child reaped.
vqp_rc_t vqpProcForkExecEnvPipeOpt(vqpProc *aProc, const char *aFile, char *const *aArgs,
                                   char *const *aEnv, vqp_bool_t aAppendEnv,
                                   vqp_bool_t aSearchPath, const vqpProcPipeOpt *aPipeOpt);
vqp_rc_t vqpProcLaunchDaemon(vqpProc *aProc, const char *aFile, char *const *aArgs,
                             vqp_bool_t aSearchPath);
vqp_rc_t vqpProcDaemonize(const char *aDir, vqp_bool_t aCloseAll);
vqp_rc_t vqpProcDetachConsole(const char *aDir, vqp_bool_t aCloseAll);
// Runs aCommand through the shell. Only for fixed commands of the library's
// own making: never pass it text that came from outside.
vqp_rc_t vqpProcSystem(const char *aCommand, vqpProcStat *aStat);

vqp_rc_t vqpProcWait(vqpProc *aProc, vqpProcStat *aStat, vqp_bool_t aBlock);
vqp_rc_t vqpProcKill(vqpProc *aProc);
[[noreturn]] void vqpProcExit(int32_t aStatus);
[[noreturn]] void vqpProcAbort(void);
vqp_rc_t vqpProcFromPID(vqpProc *aProc, pid_t aPid);
vqp_rc_t vqpProcIsAlive(vqpProc *aProc, vqp_bool_t *aIsAlive);
vqp_rc_t vqpProcIsAliveByPID(pid_t aPid, vqp_bool_t *aIsAlive);
vqp_rc_t vqpProcNoCldWait(void);

// Call stacks. A capture holds return addresses only; a walk names each one
// through vqpSymFind, which reads the ELF symbol table of the object's file and
// bounds every offset and size it reads by the file's size.
#define VQP_CALLSTACK_MAX_FRAMES 128
#define VQP_SYM_NAME_SIZE        64

typedef struct vqpCallstack {
    void    *mCurrent;                           // the frame being visited
    void    *mFrames[VQP_CALLSTACK_MAX_FRAMES];  // return addresses
    uint32_t mIndex;                             // next frame to visit
    uint32_t mCount;                             // frames captured
} vqpCallstack;

typedef struct vqpSymInfo {
    vqp_str_t mFileName;       // constant over the loaded object's path
    vqp_str_t mSymbolName;     // constant over the function's name; null text when none
    void     *mBaseAddress;    // where the object is loaded
    void     *mSymbolAddress;  // start of the function
} vqpSymInfo;

typedef struct vqpCallstackFrame {
    int32_t    mFrameNo;  // from 0
    void      *mAddress;
    vqpSymInfo mSymInfo;
    char       mNameBuffer[VQP_SYM_NAME_SIZE];
} vqpCallstackFrame;

// A nonzero result stops the walk.
typedef int32_t (*vqpCallstackCallback)(vqpCallstackFrame *aFrame, void *aData);

vqp_rc_t vqpCallstackInitFromSC(vqpCallstack *aStack, void *aSignalContext);
vqp_rc_t vqpCallstackFinal(vqpCallstack *aStack);
// Walks aStack, or the current stack when null; ECANCELED when the callback stopped it.
vqp_rc_t vqpCallstackTraceInternal(vqpCallstack *aStack, vqpCallstackCallback aCallback,
                                   void *aData);
vqp_rc_t vqpSymTableInit(void);
vqp_rc_t vqpSymTableFinal(void);
// 0 (with or without a symbol found), or ENOENT when no loaded object holds aAddress.
vqp_rc_t vqpSymFind(char *aNameBuffer, vqpSymInfo *aInfo, void *aAddress);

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

