// Diagnostics of the driver's handles and the driver's error table.
//
// Every handle embeds a diagnostic header (ulnDiagHeader) holding the records of the
// handle's last call. Errors are raised by code (ulnError, ulnErrorExtended): the code's
// low 12 bits pick a row of gUlnErrorRows whose SQLSTATE and message, filled with the
// arguments, become one record; the record's SQLSTATE class sets the call's return code.
// Communication-layer errors are mapped to driver codes (ulnErrHandleCmError) and server
// errors arrive as ErrorResult replies (ulnCallbackErrorResult) whose code is looked up in
// gUlnServerErrorSQLSTATEMap.
//
// Who calls: every core function of the driver through its call context; the API layer
// calls ulnGetDiagRec and ulnGetDiagField.
//
// Invariants:
// - Records and their texts come from the header's own memory object and are released
//   together by one rewind to savepoint 0 when the next call on the handle clears them.
// - A record that cannot be allocated is replaced by the header's one fallback record.
// - Records are added and cleared by calls that hold the handle's lock; the header's spin
//   lock (mLock) additionally guards the record list and the memory, because a call that
//   gives up waiting for the handle's lock still records why on the handle.
// - The codes ULN_EI_NONE and ULN_EI_INVALID_HANDLE never make a record.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>

#include "cm/cmi/cmi.h"
#include "core/vqi/vqi.h"
#include "core/vql/vql.h"
#include "ul/uln/ulnErrorList.h"
#include "ul/uln/ulnOdbc.h"
#include "ul/ulu/ulu.h"

struct ulnObject;
struct ulnFnContext;
struct ulnDbc;
struct ulnPtContext;

/* ---- the error table ---- */

typedef struct ulnErrorRow {
    uint32_t    mRow;
    uint32_t    mCode;       // the code the driver raises the row with; 0 when it has none
    const char *mSQLSTATE;   // 5 characters, "IH" for the invalid-handle row
    const char *mMessage;    // "<0%s>"-style placeholders
} ulnErrorRow;

// The named codes (ULN_EI_<name>) and row numbers (ULN_ROW_<name>), from the one list.
#define ULN_EI_DECLARE(aName, aCode, aState, aText) inline constexpr uint32_t ULN_EI_##aName = aCode;
#define ULN_EI_DECLARE_UNCODED(aName, aState, aText)
ULN_ERROR_LIST(ULN_EI_DECLARE, ULN_EI_DECLARE_UNCODED)
#undef ULN_EI_DECLARE
#undef ULN_EI_DECLARE_UNCODED

#define ULN_ROW_DECLARE(aName, ...) ULN_ROW_##aName,
enum ulnErrorRowNumber : uint32_t { ULN_ERROR_LIST(ULN_ROW_DECLARE, ULN_ROW_DECLARE) ULN_ERROR_ROW_COUNT };
#undef ULN_ROW_DECLARE

extern const ulnErrorRow gUlnErrorRows[ULN_ERROR_ROW_COUNT];
// The rows as vqiSetClientErrorCode reads them, derived from gUlnErrorRows.
extern const vqiClientErrorFactory *const gUlnErrorFactory;
// Client tables by code section (bits 28-31); only the driver's section 5 has one.
extern const vqiClientErrorFactory *const gClientFactory[VQI_E_SECTION_COUNT];

// The native error of a record: the code without its row bits.
#define ULN_NATIVE_OF(aCode) ((int32_t)((uint32_t)(aCode) >> 12))
// A code whose native error is aNative (its row bits 0).
#define ULN_CODE_OF_NATIVE(aNative) ((uint32_t)(aNative) << 12)
#define ULN_NATIVE_HY013 0x50047
#define ULN_NATIVE_HY001 0x5000C

/* ---- server errors ---- */

typedef struct ulnServerErrorSQLSTATEMap {
    const char *mSQLSTATE;
    uint32_t    mServerErrorCode;  // compared shifted right by 12; 0 ends the table
} ulnServerErrorSQLSTATEMap;

#define ULN_SERVER_ERROR_MAP_SIZE 256
extern const ulnServerErrorSQLSTATEMap gUlnServerErrorSQLSTATEMap[ULN_SERVER_ERROR_MAP_SIZE + 1];

// Server codes the ErrorResult reply treats specially.
#define ULN_SERVER_NUMBER_SHARD_NODE      0x410FAu     // a shard node's error
#define ULN_SERVER_NUMBER_PROPERTY_ABSENT 0x420DBu     // the server lacks a property
#define ULN_SERVER_NUMBER_ROLLED_BACK     0x11041u     // the transaction was rolled back (25S03)
#define ULN_SERVER_CODE_FETCH_NOW         0x410D204Du  // a fetch error recorded at once

// What a server error is besides an error: a notice goes with the reply that ends its
// request and answers nothing, a warning (the server-code map gives it a SQLSTATE of
// class 01) to be recorded, an ignorable one (its action says so) to change nothing. The
// refusal of a property the server lacks, though its action says to ignore it, is the
// answer to its request.
typedef enum ulnServerNotice {
    ULN_SERVER_NOTICE_NONE = 0,
    ULN_SERVER_NOTICE_WARNING,
    ULN_SERVER_NOTICE_IGNORED,
} ulnServerNotice;
ulnServerNotice ulnServerNoticeOf(uint32_t aServerCode);

/* ---- communication-layer errors ---- */

// How one communication-layer code becomes a driver error.
typedef struct ulnCmErrorMap {
    uint32_t   mCmCode;
    uint32_t   mUlnCode;
    uint32_t   mSysdbaCode;      // for a SYSDBA connection (privilege 1) when not 0, without argument
    uint32_t   mIbCode = 0;      // for a connection over the InfiniBand link when not 0 (rows leave it out)
    vqp_bool_t mWithMessage;     // the communication layer's message is the argument
    vqp_bool_t mLinkGone;        // the connection's connected flag is cleared
} ulnCmErrorMap;

#define ULN_CM_ERROR_MAP_SIZE 22
extern const ulnCmErrorMap gUlnCmErrorMap[ULN_CM_ERROR_MAP_SIZE];
// Any code not in the map.
extern const ulnCmErrorMap gUlnCmErrorDefault;

const ulnCmErrorMap *ulnCmErrorMapFind(uint32_t aCmCode);

/* ---- records ---- */

#define ULN_DIAG_FALLBACK_MESSAGE_SIZE 512

typedef struct ulnDiagRec {
    vqlListNode            mList;           // mData = the record; self-linked while not listed
    struct ulnDiagHeader  *mHeader;
    uint8_t                mIsStatic;       // 1 for the header's fallback record
    char                   mSQLSTATE[6];
    int32_t                mNativeErrorCode;
    char                  *mMessageText;
    const char            *mServerName;
    const char            *mConnectionName;
    const char            *mClassOrigin;
    const char            *mSubClassOrigin;
    int32_t                mColumnNumber;
    int32_t                mRowNumber;
} ulnDiagRec;

typedef struct ulnDiagHeader {
    uluChunkPool     *mPool;
    uluMemory        *mMemory;
    struct ulnObject *mParentObject;
    vqlListNode       mDiagRecList;         // records, first to last
    uint64_t          mReserved;
    int32_t           mNumber;              // SQL_DIAG_NUMBER
    uint32_t          mAllocedDiagRecCount; // records taken from mMemory since the last clearing
    int32_t           mCursorRowCount;
    int64_t           mRowCount;            // SQL_DIAG_ROW_COUNT
    // SQL_DIAG_RETURNCODE: the handle's diagnostic return code. SQLCancel may set it from
    // another thread while a call runs on the statement, so it is read and written whole.
    std::atomic<int16_t> mReturnCode;
    ulnDiagRec        mStaticDiagRec;       // the fallback record
    char              mStaticMessage[ULN_DIAG_FALLBACK_MESSAGE_SIZE];
    vqpSpinLock       mLock;                // guards the record list and mMemory
    // Set under mLock whenever a record is made or listed; cleared with them. While it is
    // false the list and the memory are empty, and clearing needs no lock.
    std::atomic<bool> mHasRecords;
} ulnDiagHeader;

// Pool of a header created without one: chunk size, maximum savepoint, initial chunks.
#define ULN_DIAG_POOL_CHUNK_SIZE 3168
#define ULN_DIAG_POOL_MAX_SP     10
#define ULN_DIAG_POOL_INITIAL    1

int32_t ulnCreateDiagHeader(struct ulnObject *aObject, uluChunkPool *aPool);
int32_t ulnDestroyDiagHeader(ulnDiagHeader *aHeader, uint32_t aDestroyPool);

void    ulnDiagRecCreate(ulnDiagHeader *aHeader, ulnDiagRec **aRecord);
int32_t ulnDiagRecDestroy(ulnDiagRec *aRecord);
void    ulnDiagHeaderAddDiagRec(ulnDiagHeader *aHeader, ulnDiagRec *aRecord);
void    ulnDiagHeaderRemoveDiagRec(ulnDiagHeader *aHeader, ulnDiagRec *aRecord);
void    ulnDiagRecRemoveAll(struct ulnObject *aObject);
void    ulnDiagRecMoveAll(struct ulnObject *aDestination, struct ulnObject *aSource);
int32_t ulnClearDiagnosticInfoFromObject(struct ulnObject *aObject);
// Makes one record the header's only record, in one hold of the header's spin lock, for
// a call refused while another call owns the handle: the owner's records are unlinked,
// never freed, so a record it is still filling stays valid.
void    ulnDiagHeaderSetOnlyRecord(ulnDiagHeader *aHeader, const char *aSQLSTATE, const char *aMessage,
                                   int32_t aNative, int16_t aReturnCode);
int32_t ulnGetDiagRecFromObject(struct ulnObject *aObject, ulnDiagRec **aRecord, int32_t aNumber);

ulnDiagHeader *ulnGetDiagHeaderFromObject(struct ulnObject *aObject);
// Whether aObject already holds a record of that SQLSTATE and text.
bool           ulnDiagHoldsRecord(struct ulnObject *aObject, const char *aSQLSTATE, const char *aMessage);
int32_t ulnDiagGetReturnCode(ulnDiagHeader *aHeader, int16_t *aReturnCode);
int32_t ulnDiagGetNumber(ulnDiagHeader *aHeader, int32_t *aNumber);
int32_t ulnDiagGetCursorRowCount(ulnDiagHeader *aHeader, int32_t *aCount);
int32_t ulnDiagGetDynamicFunction(ulnDiagHeader *aHeader, const char **aText);
int32_t ulnDiagGetDynamicFunctionCode(ulnDiagHeader *aHeader, int32_t *aCode);

void    ulnDiagRecSetMessageText(ulnDiagRec *aRecord, const char *aText);
int32_t ulnDiagRecGetMessageText(ulnDiagRec *aRecord, char *aBuffer, int32_t aBufferLength,
                                 int16_t *aTextLength);
void    ulnDiagRecSetSqlState(ulnDiagRec *aRecord, const char *aState);
void    ulnDiagRecGetSqlState(ulnDiagRec *aRecord, const char **aState);
void    ulnDiagRecSetNativeErrorCode(ulnDiagRec *aRecord, int32_t aNative);
int32_t ulnDiagRecGetNativeErrorCode(ulnDiagRec *aRecord);
void    ulnDiagRecSetRowNumber(ulnDiagRec *aRecord, int32_t aRow);
int32_t ulnDiagRecGetRowNumber(ulnDiagRec *aRecord);
void    ulnDiagRecSetColumnNumber(ulnDiagRec *aRecord, int32_t aColumn);
int32_t ulnDiagRecGetColumnNumber(ulnDiagRec *aRecord);
int32_t ulnDiagGetNative(ulnDiagRec *aRecord, int32_t *aNative);
int32_t ulnDiagGetClassOrigin(ulnDiagRec *aRecord, const char **aText);
int32_t ulnDiagGetSubClassOrigin(ulnDiagRec *aRecord, const char **aText);
int32_t ulnDiagGetConnectionName(ulnDiagRec *aRecord, const char **aText);
int32_t ulnDiagGetServerName(ulnDiagRec *aRecord, const char **aText);

#define ULN_DIAG_HEADER_FIELD 1
#define ULN_DIAG_RECORD_FIELD 2
int32_t ulnDiagGetDiagIdentifierClass(int16_t aIdentifier, int32_t *aClass);

/* ---- raising ---- */

// Sets the call's return code and its handle's diagnostic return code together.
void    ulnSetReturnCode(struct ulnFnContext *aFnContext, int16_t aReturn);
int32_t ulnError(struct ulnFnContext *aFnContext, uint32_t aCode, ...);
int32_t ulnErrorExtended(struct ulnFnContext *aFnContext, int32_t aRowNumber, int32_t aColumnNumber,
                         uint32_t aCode, ...);
int32_t ulnErrorAddDiagRec(struct ulnFnContext *aFnContext, ulnErrorMgr *aError, int32_t aRowNumber,
                           int32_t aColumnNumber);
// Refuses a call on a handle another thread holds: aCode's record becomes the handle's
// only record (ulnDiagHeaderSetOnlyRecord). Returns -1.
int32_t ulnErrorRefuseHeldHandle(struct ulnFnContext *aFnContext, uint32_t aCode);
int16_t ulnErrorDecideSqlReturnCode(const char *aSQLSTATE);
// Records aCode on a handle outside any call of its own, for the API layer's work around
// a core (the wide functions' conversions, the functions present by name only): with
// aReplace the record becomes the handle's only one (a call refused before or without a
// core), else it joins the records the last call left. Returns aReturn raised to the
// record's class; aReturn unchanged for a handle that is not live. The header's lock
// guards the records, as for a refusal.
int16_t ulnDiagPostAfterCall(void *aHandle, int16_t aReturn, bool aReplace, uint32_t aCode, ...);
void    ulnErrorMgrSetUlError(ulnErrorMgr *aError, uint32_t aCode, ...);
void    ulnErrorMgrSetUlErrorVA(ulnErrorMgr *aError, uint32_t aCode, va_list aArgs);
const char *ulnErrorMgrGetSQLSTATE_Server(uint32_t aServerCode);
void    ulnErrorMgrSetCmError(struct ulnDbc *aDbc, ulnErrorMgr *aError, uint32_t aCmCode);
int32_t ulnErrHandleCmError(struct ulnFnContext *aFnContext, struct ulnPtContext *aPtContext);

// The connection that governs a handle: a connection itself, a statement's parent, a
// descriptor's parent connection or its parent statement's. Null for anything else.
struct ulnDbc *ulnDiagFindDbc(struct ulnObject *aObject);

// Reply callback of the ErrorResult operation (code 1). The user context is the call
// context of the call reading the reply.
#define ULN_ERROR_RESULT_MESSAGE_MAX (VQI_ERROR_MSG_SIZE - 1)
int ulnCallbackErrorResult(cmiProtocolContext *aPtContext, cmiProtocol *aProtocol, void *aOwner,
                           void *aUserContext);

/* ---- records kept past their call ---- */

// A copy of an error record that names a row, kept after the call that made it clears
// away: a statement keeps the rows of an execution that failed before it stopped for
// data, and the call that ends the execution tells them again. A list in system memory,
// freed by its owner with ulnDiagKeptFree.
typedef struct ulnDiagKept {
    struct ulnDiagKept *mNext;
    char                mSQLSTATE[6];
    int32_t             mNative;
    int32_t             mRowNumber;
    int32_t             mColumnNumber;
    char               *mMessage;  // in the same allocation, after the record
} ulnDiagKept;

// Appends to *aList a copy of every record of aObject whose class is an error and that
// names a row. -1 when memory ran out; what was copied stays.
int32_t ulnDiagKeepRowErrors(struct ulnObject *aObject, ulnDiagKept **aList);
// Adds one record per kept copy, in order, to the call's handle; each raises the call's
// return code as a new record would.
void    ulnDiagTellKept(struct ulnFnContext *aFnContext, const ulnDiagKept *aList);
void    ulnDiagKeptFree(ulnDiagKept **aList);

/* ---- API functions ---- */

int16_t ulnGetDiagRec(int16_t aHandleType, void *aHandle, int16_t aRecNumber, char *aSqlState,
                      int32_t *aNativeError, char *aMessage, int16_t aBufferLength,
                      int16_t *aTextLength, vqp_bool_t aRemove);
int16_t ulnGetDiagField(int16_t aHandleType, void *aHandle, int16_t aRecNumber, int16_t aDiagIdentifier,
                        void *aDiagInfo, int16_t aBufferLength, int16_t *aStringLength);
