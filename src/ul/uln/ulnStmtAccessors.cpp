// The statement's descriptors and the one-line accessors through which the other
// statement modules read and write its attributes.

#include "core/vqe/vqe.h"
#include "ul/uln/ulnBindInfo.h"
#include "ul/uln/ulnDesc.h"
#include "ul/uln/ulnOdbc.h"
#include "ul/uln/ulnStmt.h"

namespace {

// A status SQLExtendedFetch reports as plainly fetched.

int32_t installApplicationDesc(ulnStmt *aStmt, ulnDesc **aCurrent, ulnDesc **aOriginal, ulnDesc *aDesc)
{
    // An empty saved slot means the current descriptor is the statement's own, so it is kept for a
    // later recovery and stays linked. With the slot filled, the current one was installed by an
    // earlier call, so the statement is taken off its list. Installing A and then B over the own
    // descriptor O saves O once and unlinks the statement only from A.
    if (*aOriginal == nullptr) {
        *aOriginal = *aCurrent;
    } else {
        ulnDescRemoveStmtFromAssociatedStmtList(aStmt, *aCurrent);
    }
    *aCurrent = aDesc;
    // There is no failing path. The new descriptor is not linked to the statement here;
    // ulnSetStmtAttrAppDesc does that after the setter returns.
    return 0;
}

// Puts the saved descriptor back and empties the slot, so the next install saves it afresh. The
// descriptor being dropped is not unlinked here, so the caller must do that first, while the
// current pointer still names it.
int32_t recoverApplicationDesc(ulnStmt *aStmt, ulnDesc **aCurrent, ulnDesc **aOriginal)
{
    VQE_ASSERT(aStmt != NULL);
    // With nothing saved, the current descriptor is already the statement's own, so a repeated
    // call changes nothing.
    if (*aOriginal != nullptr) {
        *aCurrent = *aOriginal;
        *aOriginal = nullptr;
    }
    return 0;
}

void clearBindInfoSent(ulnDesc *aDesc)
{
    // Records are numbered from 1 and mCount is itself a valid index, hence the inclusive bound.
    // Record 0, the bookmark, is left alone.
    for (uint32_t i = 1; i <= aDesc->mCount; i++) {
        ulnDescRec *sRec = ulnDescGetDescRec(aDesc, i);
        // A descriptor may have gaps where no record was bound.
        if (sRec != nullptr) {
            // Overwrites the remembered type with the enum's end marker, so what was noted for an
            // earlier bind no longer stands.
            ulnBindInfoSetType(&sRec->mBindInfo, (ulnMTYPE)ULN_MTYPE_MAX);
        }
    }
}

}  // namespace

/* ---- descriptors ---- */

ulnDesc *ulnStmtGetApd(ulnStmt *aStmt) { return aStmt->mAttrApd; }
// Returns whichever row descriptor is installed now, which may be one the application allocated.
// Attributes kept in it therefore change as a group when another descriptor is installed.
ulnDesc *ulnStmtGetArd(ulnStmt *aStmt) { return aStmt->mAttrArd; }
ulnDesc *ulnStmtGetIpd(ulnStmt *aStmt) { return aStmt->mAttrIpd; }
ulnDesc *ulnStmtGetIrd(ulnStmt *aStmt) { return aStmt->mAttrIrd; }

// Maps a descriptor kind to the statement's current descriptor of that kind. An unknown kind gives
// null, so callers passing an unchecked value must test the result.
ulnDesc *ulnStmtGetDescOfKind(ulnStmt *aStmt, uint32_t aDescType)
{
    switch (aDescType) {
    case ULN_DESC_TYPE_APD: return ulnStmtGetApd(aStmt);
    case ULN_DESC_TYPE_ARD: return ulnStmtGetArd(aStmt);
    case ULN_DESC_TYPE_IPD: return ulnStmtGetIpd(aStmt);
    case ULN_DESC_TYPE_IRD: return ulnStmtGetIrd(aStmt);
    default: return nullptr;
    }
}

// Swaps the pointer and keeps the statement's own descriptor in mOrgApd, from which
// ulnRecoverOriginalApd restores it.
int32_t ulnStmtSetApd(ulnStmt *aStmt, ulnDesc *aDesc)
{
    return installApplicationDesc(aStmt, &aStmt->mAttrApd, &aStmt->mOrgApd, aDesc);
}

int32_t ulnStmtSetArd(ulnStmt *aStmt, ulnDesc *aDesc)
{
    return installApplicationDesc(aStmt, &aStmt->mAttrArd, &aStmt->mOrgArd, aDesc);
}

// Unlike the application descriptors, an implementation descriptor has no saved original: the old
// pointer is simply overwritten, so a caller that still needs it must hold it.
int32_t ulnStmtSetIpd(ulnStmt *aStmt, ulnDesc *aDesc)
{
    aStmt->mAttrIpd = aDesc;
    return 0;
}

int32_t ulnStmtSetIrd(ulnStmt *aStmt, ulnDesc *aDesc)
{
    aStmt->mAttrIrd = aDesc;
    return 0;
}

int32_t ulnRecoverOriginalApd(ulnStmt *aStmt) { return recoverApplicationDesc(aStmt, &aStmt->mAttrApd, &aStmt->mOrgApd); }
int32_t ulnRecoverOriginalArd(ulnStmt *aStmt) { return recoverApplicationDesc(aStmt, &aStmt->mAttrArd, &aStmt->mOrgArd); }

uint16_t ulnStmtGetColumnCount(ulnStmt *aStmt)
{
    // A keyset-driven statement reports the columns of the backup descriptor, which has one extra
    // leading record. A backup count of 4 gives 3 columns; a missing or empty backup gives 0
    // instead of wrapping below zero.
    if (ulnStmtIsKeysetDriven(aStmt)) {
        ulnDesc *sBackup = aStmt->mIrdBackup;
        return sBackup == nullptr || sBackup->mCount == 0 ? 0 : (uint16_t)(sBackup->mCount - 1);
    }
    ulnDesc *sIrd = ulnStmtGetIrd(aStmt);
    uint16_t sCount = sIrd->mCount;
    // Record 0 is included in mCount when it exists, so a count of 4 with a bookmark record means
    // 3 real columns.
    if (sCount > 0 && ulnDescGetDescRec(sIrd, 0) != nullptr) {
        sCount--;  // the bookmark record
    }
    return sCount;
}

// Finds the record that describes a result column, hiding the shifted numbering of keyset-driven
// statements from callers.
ulnDescRec *ulnStmtGetIrdRec(ulnStmt *aStmt, uint16_t aColumn)
{
    ulnDesc *sDesc = ulnStmtGetIrd(aStmt);
    uint32_t sIndex = aColumn;
    if (ulnStmtIsKeysetDriven(aStmt)) {
        sDesc = aStmt->mIrdBackup;
        // Steps over the extra leading record of the backup, so column 1 is record 2. The sum is
        // done in 32 bits so that column 65535 cannot wrap to 0 before the range test.
        sIndex = (uint32_t)aColumn + 1;
    }
    // Covers both a backup that does not exist yet and a column beyond the last record.
    if (sDesc == nullptr || sIndex > sDesc->mCount) {
        return nullptr;
    }
    return ulnDescGetDescRec(sDesc, (uint16_t)sIndex);
}

/* ---- descriptor-held attributes ---- */

void      ulnStmtSetAttrParamBindOffsetPtr(ulnStmt *aStmt, uint32_t *aPtr) { aStmt->mAttrApd->mBindOffsetPtr = aPtr; }
uint32_t *ulnStmtGetAttrParamBindOffsetPtr(ulnStmt *aStmt) { return aStmt->mAttrApd->mBindOffsetPtr; }
// The offset is read through the application's pointer at each call, so the application can change
// it between executions without setting the attribute again. No pointer means offset 0.
uint32_t  ulnStmtGetParamBindOffsetValue(ulnStmt *aStmt)
{
    uint32_t *sPtr = ulnStmtGetAttrParamBindOffsetPtr(aStmt);
    return sPtr == nullptr ? 0 : *sPtr;
}
void      ulnStmtSetAttrRowBindOffsetPtr(ulnStmt *aStmt, uint32_t *aPtr) { aStmt->mAttrArd->mBindOffsetPtr = aPtr; }
uint32_t *ulnStmtGetAttrRowBindOffsetPtr(ulnStmt *aStmt) { return aStmt->mAttrArd->mBindOffsetPtr; }
// The row-side twin of ulnStmtGetParamBindOffsetValue, reading through the pointer in the ARD.
uint32_t  ulnStmtGetRowBindOffsetValue(ulnStmt *aStmt)
{
    uint32_t *sPtr = ulnStmtGetAttrRowBindOffsetPtr(aStmt);
    return sPtr == nullptr ? 0 : *sPtr;
}

uint32_t ulnStmtGetAttrParamBindType(ulnStmt *aStmt) { return aStmt->mAttrApd->mBindType; }
void     ulnStmtSetAttrParamBindType(ulnStmt *aStmt, uint32_t aType) { aStmt->mAttrApd->mBindType = aType; }
uint32_t ulnStmtGetAttrRowBindType(ulnStmt *aStmt) { return aStmt->mAttrArd->mBindType; }
void     ulnStmtSetAttrRowBindType(ulnStmt *aStmt, uint32_t aType) { aStmt->mAttrArd->mBindType = aType; }

// The same field serves two attributes: in the APD mArrayStatusPtr is the operation array the
// application fills in, in the IPD it is the status array the driver writes.
uint16_t *ulnStmtGetAttrParamOperationPtr(ulnStmt *aStmt) { return aStmt->mAttrApd->mArrayStatusPtr; }
void      ulnStmtSetAttrParamOperationPtr(ulnStmt *aStmt, uint16_t *aPtr) { aStmt->mAttrApd->mArrayStatusPtr = aPtr; }
uint16_t  ulnStmtGetAttrParamOperationValue(ulnStmt *aStmt, uint32_t aRow)
{
    uint16_t *sArray = ulnStmtGetAttrParamOperationPtr(aStmt);
    // Without an array the result is 0, which is SQL_PARAM_PROCEED, so every parameter set is
    // processed. aRow counts from 0 and is not checked against the array's length.
    return sArray == nullptr ? 0 : sArray[aRow];
}

uint16_t *ulnStmtGetAttrParamStatusPtr(ulnStmt *aStmt) { return aStmt->mAttrIpd->mArrayStatusPtr; }
void      ulnStmtSetAttrParamStatusPtr(ulnStmt *aStmt, uint16_t *aPtr) { aStmt->mAttrIpd->mArrayStatusPtr = aPtr; }
void      ulnStmtSetAttrParamStatusValue(ulnStmt *aStmt, uint32_t aRow, uint16_t aValue)
{
    uint16_t *sArray = ulnStmtGetAttrParamStatusPtr(aStmt);
    // The status array is optional, and without one the value is dropped.
    if (sArray != nullptr) {
        sArray[aRow] = aValue;
    }
}

uint32_t *ulnStmtGetAttrParamsProcessedPtr(ulnStmt *aStmt) { return aStmt->mAttrIpd->mRowsProcessedPtr; }
void      ulnStmtSetAttrParamsProcessedPtr(ulnStmt *aStmt, uint32_t *aPtr) { aStmt->mAttrIpd->mRowsProcessedPtr = aPtr; }
void      ulnStmtSetParamsProcessedValue(ulnStmt *aStmt, uint32_t aCount)
{
    uint32_t *sPtr = ulnStmtGetAttrParamsProcessedPtr(aStmt);
    if (sPtr != nullptr) {
        *sPtr = aCount;
    }
}
// Adds to whatever the application's variable holds, so a run has to start with
// ulnStmtSetParamsProcessedValue. Set to 0 and increased three times, it reads 3.
int32_t ulnStmtIncreaseParamsProcessedValue(ulnStmt *aStmt)
{
    uint32_t *sPtr = ulnStmtGetAttrParamsProcessedPtr(aStmt);
    if (sPtr != nullptr) {
        (*sPtr)++;
    }
    return 0;
}

// Array sizes belong to the application descriptors: the parameter set size to the APD, the row
// array size to the ARD.
uint32_t ulnStmtGetAttrParamsetSize(ulnStmt *aStmt) { return aStmt->mAttrApd->mArraySize; }
void     ulnStmtSetAttrParamsetSize(ulnStmt *aStmt, uint32_t aSize) { aStmt->mAttrApd->mArraySize = aSize; }

// As on the parameter side, the ARD holds the operation array and the IRD the status array, both
// in mArrayStatusPtr.
uint16_t *ulnStmtGetAttrRowOperationPtr(ulnStmt *aStmt) { return aStmt->mAttrArd->mArrayStatusPtr; }
void      ulnStmtSetAttrRowOperationPtr(ulnStmt *aStmt, uint16_t *aPtr) { aStmt->mAttrArd->mArrayStatusPtr = aPtr; }

uint16_t *ulnStmtGetAttrRowStatusPtr(ulnStmt *aStmt) { return aStmt->mAttrIrd->mArrayStatusPtr; }
void      ulnStmtSetAttrRowStatusPtr(ulnStmt *aStmt, uint16_t *aPtr) { aStmt->mAttrIrd->mArrayStatusPtr = aPtr; }
uint16_t  ulnStmtGetAttrRowStatusValue(ulnStmt *aStmt, uint32_t aRow)
{
    uint16_t *sArray = ulnStmtGetAttrRowStatusPtr(aStmt);
    // The 0 returned without an array equals SQL_ROW_SUCCESS, so a caller cannot tell a missing
    // array from a good row.
    return sArray == nullptr ? 0 : sArray[aRow];
}
void ulnStmtSetAttrRowStatusValue(ulnStmt *aStmt, uint32_t aRow, uint16_t aValue)
{
    uint16_t *sArray = ulnStmtGetAttrRowStatusPtr(aStmt);
    if (sArray == nullptr) {
        return;
    }
    // Under SQLExtendedFetch a row fetched with a warning is stored as plain success; under other
    // functions the value is stored as given.
    if (aStmt->mObj.mExecFuncID.load() == ULN_FID_EXTENDEDFETCH && aValue == SQL_ROW_SUCCESS_WITH_INFO) {
        aValue = SQL_ROW_SUCCESS;
    }
    sArray[aRow] = aValue;
}
// Fills a range through the descriptor and hands aValue on unchanged, without the SQLExtendedFetch
// mapping of ulnStmtSetAttrRowStatusValue.
void ulnStmtInitRowStatusArrayValue(ulnStmt *aStmt, uint32_t aStart, uint32_t aCount, uint16_t aValue)
{
    ulnDescInitStatusArrayValues(aStmt->mAttrIrd, aStart, aCount, aValue);
}

uint32_t *ulnStmtGetAttrRowsFetchedPtr(ulnStmt *aStmt) { return aStmt->mAttrIrd->mRowsProcessedPtr; }
void      ulnStmtSetAttrRowsFetchedPtr(ulnStmt *aStmt, uint32_t *aPtr) { aStmt->mAttrIrd->mRowsProcessedPtr = aPtr; }
void      ulnStmtSetRowsFetchedValue(ulnStmt *aStmt, uint32_t aCount)
{
    uint32_t *sPtr = ulnStmtGetAttrRowsFetchedPtr(aStmt);
    if (sPtr != nullptr) {
        *sPtr = aCount;
    }
}

uint32_t ulnStmtGetAttrRowArraySize(ulnStmt *aStmt) { return aStmt->mAttrArd->mArraySize; }
void     ulnStmtSetAttrRowArraySize(ulnStmt *aStmt, uint32_t aSize) { aStmt->mAttrArd->mArraySize = aSize; }

/* ---- cursor attributes ---- */

uint32_t ulnStmtGetAttrConcurrency(ulnStmt *aStmt) { return aStmt->mCursor.mConcurrency; }
// The cursor setters here store one field and touch no other. Keeping type, concurrency,
// scrollability and sensitivity in step is the work of ulnStmtApplyCursorCascade.
void     ulnStmtSetAttrConcurrency(ulnStmt *aStmt, uint32_t aValue) { aStmt->mCursor.mConcurrency = aValue; }
uint32_t ulnStmtGetAttrCursorScrollable(ulnStmt *aStmt) { return aStmt->mCursor.mScrollable; }
int32_t  ulnStmtSetAttrCursorScrollable(ulnStmt *aStmt, uint32_t aValue)
{
    aStmt->mCursor.mScrollable = aValue;
    return 0;
}
uint32_t ulnStmtGetAttrCursorSensitivity(ulnStmt *aStmt) { return aStmt->mCursor.mSensitivity; }
int32_t  ulnStmtSetAttrCursorSensitivity(ulnStmt *aStmt, uint32_t aValue)
{
    // An unspecified sensitivity is turned down and the old value stays. No diagnostic is posted
    // here, so the caller has only the -1 to go by.
    if (aValue == SQL_UNSPECIFIED) {
        return -1;
    }
    aStmt->mCursor.mSensitivity = aValue;
    return 0;
}
uint32_t   ulnStmtGetAttrCursorType(ulnStmt *aStmt) { return aStmt->mCursor.mType; }
void       ulnStmtSetAttrCursorType(ulnStmt *aStmt, uint32_t aValue) { aStmt->mCursor.mType = aValue; }
uint32_t   ulnStmtGetAttrCursorHold(ulnStmt *aStmt) { return aStmt->mCursor.mHold; }
void       ulnStmtSetAttrCursorHold(ulnStmt *aStmt, uint32_t aValue) { aStmt->mCursor.mHold = aValue; }
vqp_bool_t ulnStmtIsCursorOpen(ulnStmt *aStmt)
{
    // Only the exact value 1 counts as open.
    return aStmt->mCursor.mIsOpen == 1 ? VQP_TRUE : VQP_FALSE;
}

/* ---- attributes in the record ---- */

int32_t ulnStmtSetAttrQueryTimeout(ulnStmt *aStmt, uint32_t aValue)
{
    aStmt->mAttrQueryTimeout = aValue;
    return 0;
}
int32_t ulnStmtGetAttrQueryTimeout(ulnStmt *aStmt, uint32_t *aValue)
{
    *aValue = aStmt->mAttrQueryTimeout;
    return 0;
}
int32_t ulnStmtSetAttrRetrieveData(ulnStmt *aStmt, uint32_t aValue)
{
    aStmt->mAttrRetrieveData = aValue;
    return 0;
}
int32_t ulnStmtGetAttrRetrieveData(ulnStmt *aStmt, uint32_t *aValue)
{
    *aValue = aStmt->mAttrRetrieveData;
    return 0;
}
void     ulnStmtSetAttrUseBookMarks(ulnStmt *aStmt, uint32_t aValue) { aStmt->mAttrUseBookmarks = aValue; }
uint32_t ulnStmtGetAttrUseBookMarks(ulnStmt *aStmt) { return aStmt->mAttrUseBookmarks; }
void     ulnStmtSetAttrFetchBookmarkPtr(ulnStmt *aStmt, void *aPtr) { aStmt->mAttrFetchBookmarkPtr = aPtr; }
void    *ulnStmtGetAttrFetchBookmarkPtr(ulnStmt *aStmt) { return aStmt->mAttrFetchBookmarkPtr; }
int64_t  ulnStmtGetAttrFetchBookmarkVal(ulnStmt *aStmt)
{
    const void *sPtr = aStmt->mAttrFetchBookmarkPtr;
    if (sPtr == nullptr) {
        return 0;
    }
    // The bookmark's width follows the bookmark attribute: variable bookmarks are read as 8 bytes,
    // others as 4 bytes with sign extension. The application's buffer must be at least that wide.
    if (aStmt->mAttrUseBookmarks == SQL_UB_VARIABLE) {
        return *static_cast<const int64_t *>(sPtr);
    }
    return *static_cast<const int32_t *>(sPtr);
}
uint32_t ulnStmtGetAttrRowBlockSizeThreshold(ulnStmt *aStmt) { return aStmt->mRowBlockSizeThreshold; }
void     ulnStmtSetPrepared(ulnStmt *aStmt, uint8_t aFlag) { aStmt->mIsPrepared = aFlag; }
void     ulnStmtSetFetchMode(ulnStmt *aStmt, uint32_t aMode) { aStmt->mFetchMode = aMode; }
uint32_t ulnStmtGetFetchMode(ulnStmt *aStmt) { return aStmt->mFetchMode; }

// Translates a direction into its table entry. Directions of 4 and above fall back to entry 0,
// which keeps the index within the first four.
uint8_t ulnStmtGetCmParamInOutType(uint32_t aDirection)
{
    return aDirection < 4 ? gUlnParamTypeMap[aDirection] : gUlnParamTypeMap[0];
}

/* ---- prepare support ---- */

uint8_t ulnStmtGetPrepareMode(ulnStmt *aStmt, uint8_t aMode)
{
    constexpr uint8_t kCloseAtCommit = 0x2;
    constexpr uint8_t kKeysetDriven = 0x4;
    // Both bits are forced one way or the other, whatever the caller passed, while other bits
    // survive. A mode of 0x1 becomes 0x7 for a keyset-driven cursor without hold, and 0x7 becomes
    // 0x1 for a held cursor that is not keyset driven.
    aMode = aStmt->mCursor.mHold == 1 ? (uint8_t)(aMode & ~kCloseAtCommit) : (uint8_t)(aMode | kCloseAtCommit);
    aMode = ulnStmtIsKeysetDriven(aStmt) ? (uint8_t)(aMode | kKeysetDriven) : (uint8_t)(aMode & ~kKeysetDriven);
    return aMode;
}

// Works on the descriptors installed at this moment; the saved originals are not touched.
void ulnStmtClearBindInfoSentFlagAll(ulnStmt *aStmt)
{
    clearBindInfoSent(ulnStmtGetArd(aStmt));
    clearBindInfoSent(ulnStmtGetApd(aStmt));
}

int32_t ulnStmtCreateCache(ulnStmt *aStmt)
{
    ulnCache *sCache = nullptr;
    // On failure mCache keeps its old value. On success it is overwritten without releasing an
    // earlier cache, so call this only when the statement has none.
    if (ulnCacheCreate(&sCache) != 0) {
        return -1;
    }
    // The cache needs its way back to the statement before the statement publishes it.
    sCache->mStmt = aStmt;
    aStmt->mCache = sCache;
    return 0;
}

int32_t ulnStmtCreateKeyset(ulnStmt *aStmt)
{
    struct ulnKeyset *sKeyset = nullptr;
    // Follows the same rule as the cache: mKeyset changes only on success, and an earlier keyset
    // is not released here.
    if (ulnKeysetCreate(&sKeyset) != 0) {
        return -1;
    }
    aStmt->mKeyset = sKeyset;
    return 0;
}
