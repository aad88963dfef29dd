// Errors of the thread, message tables, variable and version strings, character-set conversion.
#pragma once

/* ==== Error codes and the thread's error manager ==== */

// Every layer above the portability layer reports a failure by leaving a coded error
// in the calling thread's record (vqiErrorMgr) and returning -1. The record is
// thread-local: raising needs no lock and one thread never sees another's error.
// Message formats come from per-section tables registered once at a layer's start
// (vqiRegistErrorFromBuffer); the slots are written before any code of the section
// is raised and only read afterwards. Client tables (driver, embedded-SQL runtime)
// are not registered: their rows are passed to vqiSetClientErrorCode on each call.
//
// How a module raises:   VQI_RAISE(CODE, arg0, arg1);      // records code, file, line; returns -1
//                   or:  VQI_SET_ERROR(CODE, arg0); ...; return -1;
// How a module registers its section's table, once, at its start:
//     vqiRegistErrorFromBuffer(VQI_E_SECTION_CM, vqiVersionID, count, gTable);
// and checks it in a test with zeph::test::checkErrorTable (tests/support/zeph_error_table.h).

#include <cstdarg>
#include <cstdint>

#include "core/vqp/vqp.h"

// Code layout: section (bits 28-31), action (24-27), number (12-23), message index (0-11).
#define VQI_E_SECTION_MASK   0xF0000000u
#define VQI_E_ACTION_MASK    0x0F000000u
#define VQI_E_NUMBER_MASK    0x00FFF000u
#define VQI_E_INDEX_MASK     0x00000FFFu

#define VQI_E_SECTION_CORE   0x00000000u  // core runtime (no message table)
#define VQI_E_SECTION_MT     0x20000000u  // values and data types (no message table)
#define VQI_E_SECTION_CLIENT 0x50000000u  // driver and embedded-SQL runtime (client tables)
#define VQI_E_SECTION_CM     0x70000000u  // communication layer

#define VQI_E_ACTION_FATAL   0x00000000u
#define VQI_E_ACTION_ABORT   0x01000000u
#define VQI_E_ACTION_IGNORE  0x02000000u
#define VQI_E_ACTION_RETRY   0x03000000u
#define VQI_E_ACTION_REBUILD 0x04000000u

#define VQI_E_MAKE(aSection, aAction, aNumber, aIndex)                                   \
    ((uint32_t)(((uint32_t)(aSection) & 0xFu) << 28 | ((uint32_t)(aAction) & 0xFu) << 24 | \
                ((uint32_t)(aNumber) & 0xFFFu) << 12 | ((uint32_t)(aIndex) & 0xFFFu)))
#define VQI_E_SECTION(aCode) (((uint32_t)(aCode) & VQI_E_SECTION_MASK) >> 28)
#define VQI_E_ACTION(aCode)  (((uint32_t)(aCode) & VQI_E_ACTION_MASK) >> 24)
#define VQI_E_NUMBER(aCode)  (((uint32_t)(aCode) & VQI_E_NUMBER_MASK) >> 12)
#define VQI_E_INDEX(aCode)   ((uint32_t)(aCode) & VQI_E_INDEX_MASK)
// The number users see, printed with VQI_E_USER_FORMAT: 0x7101A018 shows as ERR-7101A.
#define VQI_E_USER_NUMBER(aCode) ((uint32_t)(aCode) >> 12)
#define VQI_E_USER_FORMAT    "ERR-%05X"

#define VQI_E_NO_ERROR       0x42000000u  // what clearing stores
#define VQI_E_SECTION_COUNT  16

// The core runtime's own codes (character-set conversion).
#define VQI_E_CONV_NO_ROOM        0x00000094u  // no room in a conversion's destination
#define VQI_E_CONV_UNCONVERTIBLE  0x00000095u  // unconvertible character in strict conversion

// Sizes of the record's texts.
#define VQI_MAX_ERROR_MSG_LEN     2048   // placeholder expansion stops growing the message here
#define VQI_ERROR_MSG_SIZE        2304   // plus room for the literal text behind the last argument
#define VQI_ERROR_FILE_SIZE       256
#define VQI_DEBUG_INFO_COUNT      50
#define VQI_DEBUG_TEXT_SIZE       1024

// The version id of message tables (also the library's version id).
static const uint32_t vqiVersionID = 0x05030000u;

// Fixed texts of the manager.
#define VQI_MSG_NOT_LOADED     "No Error Message Loaded"
#define VQI_MSG_OUT_OF_BOUND   "Out of ErrorCode Bound"
#define VQI_MSG_INVALID_FORMAT "Invalid Error-Formatted String"
#define VQI_MSG_NOT_FOUND      "Can't find Error Message"

// The calling thread's error.
typedef struct vqiErrorMgr {
    uint32_t mErrorCode;
    int32_t  mSystemErrno;                       // errno on entry to the raising call
    char     mErrorMessage[VQI_ERROR_MSG_SIZE];
    char     mErrorFile[VQI_ERROR_FILE_SIZE];    // base name of the raising source file
    uint32_t mErrorLine;
    uint32_t mDebugInfoCount;                    // entries of the trail in use
    char     mDebugFile[VQI_DEBUG_INFO_COUNT][VQI_ERROR_FILE_SIZE];
    int32_t  mDebugLine[VQI_DEBUG_INFO_COUNT];
    char     mDebugText[VQI_DEBUG_INFO_COUNT][VQI_DEBUG_TEXT_SIZE];
} vqiErrorMgr;

// One section's slot: a 256-byte header and the message formats (not owned unless
// loaded from a file).
typedef struct vqiErrorSectionHeader {
    uint32_t mVersionID;
    uint32_t mSection;
    uint64_t mErrorMsgCount;   // 0: the section has no table
    uint8_t  mReserved[240];
} vqiErrorSectionHeader;

typedef struct vqiErrorSection {
    vqiErrorSectionHeader mHeader;
    const char *const    *mErrorMsg;
} vqiErrorSection;

extern vqiErrorSection vqiErrorStorage[VQI_E_SECTION_COUNT];

// A row of a client table: SQLSTATE (5 characters) and message format.
typedef struct vqiClientErrorFactory {
    const char *mErrorState;
    const char *mErrorMsg;
} vqiClientErrorFactory;

// A client error as the driver and the embedded-SQL runtime build it. Both use this
// record as it stands.
typedef struct ulnErrorMgr {
    uint32_t mErrorCode;
    char     mErrorState[6];
    char     mErrorMessage[VQI_ERROR_MSG_SIZE];
} ulnErrorMgr;

// Exported for compatibility; nothing reads it.
extern const uint8_t vqiErrorConversionMatrix[5][5];

// Raising. The code and errno are always stored; the raise itself never fails.
vqiErrorMgr *vqiSetErrorCode(uint32_t aErrorCode, ...);
vqiErrorMgr *vqiSetErrorCodeV(uint32_t aErrorCode, va_list aArgs);
vqiErrorMgr *vqiSetErrorCodeAndMsg(uint32_t aErrorCode, const char *aMessage);
// Writes the raising line and the base name of aPath into the record.
vqiErrorMgr *vqiSetErrorLocation(vqiErrorMgr *aErrMgr, const char *aPath, uint32_t aLine);

#define VQI_SET_ERROR(...) vqiSetErrorLocation(vqiSetErrorCode(__VA_ARGS__), __FILE__, __LINE__)
#define VQI_RAISE(...)         \
    do {                       \
        VQI_SET_ERROR(__VA_ARGS__); \
        return -1;             \
    } while (0)

// Reading.
vqiErrorMgr *vqiGetErrorMgr(void);
uint32_t     vqiGetErrorCode(void);
int32_t      vqiGetSystemErrno(void);
uint32_t     vqiGetErrorLine(void);
const char  *vqiGetErrorFile(void);
const char  *vqiGetErrorMsg(uint32_t aErrorCode);  // VQI_MSG_NOT_FOUND for another code
int32_t      vqiFindErrorCode(uint32_t aErrorCode);   // 0 when current, else -1
int32_t      vqiFindErrorAction(uint32_t aAction);    // aAction already in bits 24-27
int32_t      vqiIsFatal(void);                        // action tests: 0 yes, -1 no
int32_t      vqiIsAbort(void);
int32_t      vqiIsIgnore(void);
int32_t      vqiIsRetry(void);
int32_t      vqiIsRebuild(void);
int32_t      vqiGetErrorArgCount(uint32_t aErrorCode);

// Clearing, the debug trail and the dump to standard error.
int32_t vqiClearError(void);
int32_t vqiClearTSDError(vqiErrorMgr *aIdErr);
int32_t vqiSetDebugInfo(const char *aFile, uint32_t aLine, const char *aText);
int32_t vqiDump(void);   // "ERR-%05X (file:line)[errno=n] : message" to standard error, then clears

// Message tables. The array is not copied: the caller keeps it alive.
int32_t vqiRegistErrorFromBuffer(uint32_t aSectionCode, uint32_t aVersionID, uint64_t aCount,
                                 const char *const *aErrorMsg);
// Loads a message file: a 256-byte big-endian header {u32 version id (vqiVersionID),
// u32 section (0 to 15), u64 message count, 240 reserved bytes}, then one format a line.
// -1 on any failure, which leaves the section as it was.
int32_t vqiRegistErrorMsb(const char *aPath);
#define VQI_MSB_HEADER_SIZE 256
#define VQI_MSB_LINE_SIZE   1024

// Client errors: aFactory is the caller's rows for the code's section (null: no table).
void vqiSetClientErrorCode(ulnErrorMgr *aError, const vqiClientErrorFactory *aFactory,
                           uint32_t aErrorCode, va_list aArgs);

// Message formats: '<', the argument number (0 to 30), a placeholder text of the kinds
// below and '>', as in "errno=<0%u>". The parsed form is exposed so that a table can be
// checked whole, and expanded from values, without raising.
#define VQI_ERROR_MAX_ARGS     31
#define VQI_ERROR_MAX_HOLDERS  32

typedef enum vqiErrorArgKind {
    VQI_ARG_NONE    = 0,
    VQI_ARG_CHAR    = 1,   // "%c"   int
    VQI_ARG_STRING  = 2,   // "%s"   const char *
    VQI_ARG_STRLEN  = 3,   // "%.*s" int length, then const char *
    VQI_ARG_INT     = 4,   // "%d"   int32
    VQI_ARG_UINT    = 5,   // "%u"   int32, shown signed
    VQI_ARG_LONG    = 6,   // "%ld"  int64
    VQI_ARG_ULONG   = 7,   // "%lu"  uint64
    VQI_ARG_VLONG   = 8,   // "%vd"  int64
    VQI_ARG_VULONG  = 9,   // "%vu"  uint64
    VQI_ARG_HEX     = 10,  // "%x"   uint32
    VQI_ARG_LHEX    = 11,  // "%lx"  uint64
    VQI_ARG_VHEX    = 12   // "%vx"  uint64
} vqiErrorArgKind;

typedef struct vqiTypeInfo {
    int32_t     mKind;
    const char *mHolder;      // placeholder text after the digits
    const char *mFormat;      // how the value is rendered
    int32_t     mHolderLen;
} vqiTypeInfo;

extern const vqiTypeInfo gVqiTypeInfo[];

typedef struct vqiErrorFormatInfo {
    int32_t mHolderCount;                         // placeholders in text order
    int32_t mHolderArg[VQI_ERROR_MAX_HOLDERS];    // argument each one shows
    int32_t mArgCount;                            // highest argument number + 1
    int32_t mArgKind[VQI_ERROR_MAX_ARGS];         // kind of each argument (last placeholder wins)
    vqp_bool_t mKindConflict;                     // one argument shown with two kinds
} vqiErrorFormatInfo;

typedef struct vqiErrorArgValue {
    int64_t     mInt;      // integer kinds, and the length of VQI_ARG_STRLEN
    const char *mText;     // VQI_ARG_STRING, VQI_ARG_STRLEN
} vqiErrorArgValue;

// 0, or -1 when the format is invalid (the manager then shows VQI_MSG_INVALID_FORMAT).
int32_t vqiErrorParseFormat(const char *aFormat, vqiErrorFormatInfo *aInfo);
// Expands a parsed format into aMessage (VQI_ERROR_MSG_SIZE bytes) from aInfo->mArgCount values.
void vqiErrorRenderFormat(char *aMessage, const char *aFormat, const vqiErrorFormatInfo *aInfo,
                          const vqiErrorArgValue *aValues);

// Module vqiVa: small text helpers.
const char *vqiVaBasename(const char *aPath);
// Appends formatted text behind the text in aBuffer (whose length must be below
// aBufferSize), always terminated: the new length, or -1 when cut or failed.
int32_t     vqiVaAppendFormat(char *aBuffer, size_t aBufferSize, const char *aFormat, ...);
// True when the file's offset is at its size (an unreadable offset counts as 0).
vqp_bool_t  vqiVaFdeof(vqpFile *aFile);


/* ==== end of Error codes and the thread's error manager ==== */

/* ==== Variable strings and version strings ==== */

// vqiVarString: a text kept as a chain of fixed-size pieces taken from an element
// pool, so appending never moves text already held. The pool's element size must
// equal the piece size; a piece holds piece size - 29 characters and a NUL. A string
// belongs to one user at a time; the pool may be shared (its own locks). Every
// function returns 0, or -1 when the pool or the formatting fails, leaving the text
// already held (an append may have stored part of its text).
//
// Version strings: process-wide buffers, empty until vqiMkProductionTimeString and
// vqiMkSystemInfoString build them (once, before anyone reads them; no lock).

#include "core/vql/vql.h"

#define VQI_VAR_STRING_PIECE_HEAD 28   // bytes before a piece's text

typedef struct vqiVarStringPiece {
    vqlListNode mPieceListNode;   // mData = the piece
    uint32_t    mLength;          // characters used
    char        mString[4];       // text, up to the end of the pool element
} vqiVarStringPiece;

typedef struct vqiVarString {
    vqlMemPool *mPieceMemPool;
    char       *mBuffer;          // format scratch: one pool element, null until needed
    vqlListNode mPieceList;       // the pieces in text order
    uint32_t    mPieceSize;
    uint32_t    mLength;          // total characters
} vqiVarString;

int32_t  vqiVarStringInitialize(vqiVarString *aString, vqlMemPool *aPool, uint32_t aPieceSize);
int32_t  vqiVarStringFinalize(vqiVarString *aString);
uint32_t vqiVarStringGetLength(vqiVarString *aString);
int32_t  vqiVarStringTruncate(vqiVarString *aString, uint32_t aKeepFirstPiece);  // low byte counts
int32_t  vqiVarStringAppendLength(vqiVarString *aString, const char *aText, uint32_t aCount);
int32_t  vqiVarStringAppend(vqiVarString *aString, const char *aText);
int32_t  vqiVarStringPrintLength(vqiVarString *aString, const char *aText, uint32_t aCount);
int32_t  vqiVarStringPrint(vqiVarString *aString, const char *aText);
int32_t  vqiVarStringAppendFormat(vqiVarString *aString, const char *aFormat, ...);
int32_t  vqiVarStringAppendFormatV(vqiVarString *aString, const char *aFormat, va_list aArgs);
int32_t  vqiVarStringPrintFormat(vqiVarString *aString, const char *aFormat, ...);
int32_t  vqiVarStringPrintFormatV(vqiVarString *aString, const char *aFormat, va_list aArgs);

#define VQI_VERSION_STRING              "5.3.4.0"
#define VQI_PRODUCTION_TIME_STRING_SIZE 128
#define VQI_SYSTEM_INFO_STRING_SIZE     512
#define VQI_PACKAGE_INFO_STRING_SIZE    512

int32_t     vqiMkProductionTimeString(void);
int32_t     vqiMkSystemInfoString(void);
const char *vqiGetVersionString(void);
const char *vqiGetCopyRightString(void);
const char *vqiGetProductionTimeString(void);
const char *vqiGetSystemInfoString(void);
const char *vqiGetPackageInfoString(void);

/* ==== end of Variable strings and version strings ==== */

/* ==== Character-set conversion ==== */
// Converts one character at a time between the eleven character sets of the library.
// Callers (SQL-text and character conversions of the driver, the character data-type
// modules) loop: convert the character at the head of the source, advance the source and
// the destination, stop at the end of the source or at the first -1.  Every converter is
// reentrant; its mapping tables are read-only, generated by
// scripts/gen/gen_charset_tables.py (see vqiConvTables.h).  Failures leave a coded error
// in the thread's error record: VQI_E_CONV_NO_ROOM (0x94) when the destination is too small,
// VQI_E_CONV_UNCONVERTIBLE (0x95) for a character a strict conversion cannot take over.

#include <cstdint>

// Character-set ids, the indexes of the conversion matrix.  UTF-16 means big-endian
// 16-bit units of the Basic Multilingual Plane, without surrogate pairing.
typedef int32_t vqiConvCharSetId;
enum : int32_t {
    VQI_CONV_ASCII = 0,
    VQI_CONV_EUCKR = 1,
    VQI_CONV_CP949 = 2,
    VQI_CONV_EUCJP = 3,
    VQI_CONV_SJIS = 4,
    VQI_CONV_CP932 = 5,
    VQI_CONV_BIG5 = 6,
    VQI_CONV_GB2312 = 7,
    VQI_CONV_CP936 = 8,
    VQI_CONV_UTF8 = 9,
    VQI_CONV_UTF16 = 10,
    VQI_CONV_CHARSET_COUNT = 11
};

// Results of a single converter: bytes written (0 or more) or one of these.
enum : int32_t {
    VQI_CONV_RET_ILLEGAL = -1,    // not a character of the source set
    VQI_CONV_RET_INCOMPLETE = -2, // the source ends inside a character
    VQI_CONV_RET_NO_MAPPING = -3, // the target set has no such character
    VQI_CONV_RET_NO_ROOM = -4     // the destination is too small; nothing written
};

// Strict flag of vqiConvConvertCharSet2: only exactly 1 means strict.
#define VQI_CONV_STRICT 1

// One converter: converts the character at aSrc (aSrcRemain bytes available) into aDest
// (aDestRemain bytes of room); stores the source bytes it consumed in *aSrcAdvance, on
// failure too.  Returns the bytes written or a VQI_CONV_RET_* code.
typedef int32_t (*vqiConvFunc)(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance,
                               uint8_t* aDest, int32_t aDestRemain);

// A cell of the conversion matrix: 0 steps on the diagonal (callers copy instead), one
// converter, or two that meet in UTF-16.
struct vqiConvModule {
    int32_t mSteps;
    vqiConvFunc mFirst;
    vqiConvFunc mSecond;
};

extern const vqiConvModule gConvModule[VQI_CONV_CHARSET_COUNT][VQI_CONV_CHARSET_COUNT];

// The ASCII character that begins the canonical decomposition of U+0000 to U+212A, or 0.
#define VQI_CONV_REPLACE_MAP_SIZE 8491
extern const uint8_t gNlsReplaceCharMap[VQI_CONV_REPLACE_MAP_SIZE];

// Converts the one character at the head of aSrc from set aSrcCharSet to set aDestCharSet.
// Lowers *aSrcRemain by the bytes consumed (also when it fails) and *aDestRemain by the
// bytes written.  Outside strict mode an illegal, cut or unmappable character is replaced
// ('?', U+FFFD for UTF-16, or the ASCII base letter for an ASCII target) and skipped.
// Returns 0, or -1 with VQI_E_CONV_NO_ROOM or (strict only) VQI_E_CONV_UNCONVERTIBLE set.
// The same set on both sides is not a valid call (assertion).
int32_t vqiConvConvertCharSet2(vqiConvCharSetId aSrcCharSet, vqiConvCharSetId aDestCharSet,
                               const void* aSrc, int32_t* aSrcRemain, void* aDest,
                               int32_t* aDestRemain, int32_t aStrict);

// Converts characters one after another as a loop of vqiConvConvertCharSet2 calls would,
// until the source is used up (0) or a character fails (-1, the error set and both counts
// lowered up to and including the failed character).  For whole buffers; the same set on
// both sides is not a valid call here either.
int32_t vqiConvConvertBuffer(vqiConvCharSetId aSrcCharSet, vqiConvCharSetId aDestCharSet, const void* aSrc,
                             int32_t* aSrcRemain, void* aDest, int32_t* aDestRemain, int32_t aStrict);

// The converters, one pair per set, and the three copy converters.
int32_t vqiConvConvertMbToWc4Ascii(const uint8_t*, int32_t, int32_t*, uint8_t*, int32_t);
int32_t vqiConvConvertMbToWc4Euckr(const uint8_t*, int32_t, int32_t*, uint8_t*, int32_t);
int32_t vqiConvConvertMbToWc4Cp949(const uint8_t*, int32_t, int32_t*, uint8_t*, int32_t);
int32_t vqiConvConvertMbToWc4Eucjp(const uint8_t*, int32_t, int32_t*, uint8_t*, int32_t);
int32_t vqiConvConvertMbToWc4Sjis(const uint8_t*, int32_t, int32_t*, uint8_t*, int32_t);
int32_t vqiConvConvertMbToWc4Cp932(const uint8_t*, int32_t, int32_t*, uint8_t*, int32_t);
int32_t vqiConvConvertMbToWc4Big5(const uint8_t*, int32_t, int32_t*, uint8_t*, int32_t);
int32_t vqiConvConvertMbToWc4Gb2312(const uint8_t*, int32_t, int32_t*, uint8_t*, int32_t);
int32_t vqiConvConvertMbToWc4Cp936(const uint8_t*, int32_t, int32_t*, uint8_t*, int32_t);
int32_t vqiConvConvertMbToWc4Utf8(const uint8_t*, int32_t, int32_t*, uint8_t*, int32_t);
int32_t vqiConvConvertWcToMb4Ascii(const uint8_t*, int32_t, int32_t*, uint8_t*, int32_t);
int32_t vqiConvConvertWcToMb4Euckr(const uint8_t*, int32_t, int32_t*, uint8_t*, int32_t);
int32_t vqiConvConvertWcToMb4Cp949(const uint8_t*, int32_t, int32_t*, uint8_t*, int32_t);
int32_t vqiConvConvertWcToMb4Eucjp(const uint8_t*, int32_t, int32_t*, uint8_t*, int32_t);
int32_t vqiConvConvertWcToMb4Sjis(const uint8_t*, int32_t, int32_t*, uint8_t*, int32_t);
int32_t vqiConvConvertWcToMb4Cp932(const uint8_t*, int32_t, int32_t*, uint8_t*, int32_t);
int32_t vqiConvConvertWcToMb4Big5(const uint8_t*, int32_t, int32_t*, uint8_t*, int32_t);
int32_t vqiConvConvertWcToMb4Gb2312(const uint8_t*, int32_t, int32_t*, uint8_t*, int32_t);
int32_t vqiConvConvertWcToMb4Cp936(const uint8_t*, int32_t, int32_t*, uint8_t*, int32_t);
int32_t vqiConvConvertWcToMb4Utf8(const uint8_t*, int32_t, int32_t*, uint8_t*, int32_t);
int32_t vqiConvCopyAscii(const uint8_t*, int32_t, int32_t*, uint8_t*, int32_t);
int32_t vqiConvCopyEuckr(const uint8_t*, int32_t, int32_t*, uint8_t*, int32_t);
int32_t vqiConvCopyGb2312(const uint8_t*, int32_t, int32_t*, uint8_t*, int32_t);

/* ==== end of Character-set conversion ==== */

