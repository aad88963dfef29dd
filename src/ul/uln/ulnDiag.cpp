// Diagnostic headers and records.

#include <cstring>

#include "core/vqe/vqe.h"
#include "ul/uln/ulnObject.h"

namespace {

// Stands in for a message when a record has no text of its own. Records of different headers share
// it, so nothing may write through mMessageText while it points here.
char gUlnDiagEmptyText[1] = {'\0'};

// Holds the header's spin lock for a scope.
class DiagGuard {
public:
    // The helpers below that touch the list take no lock themselves. Public functions hold this
    // guard around them and release it before calling another public function that locks the same
    // header.
    explicit DiagGuard(ulnDiagHeader *aHeader) : mHeader(aHeader) { vqpSpinLockLock(&mHeader->mLock); }
    ~DiagGuard() { vqpSpinLockUnlock(&mHeader->mLock); }
    DiagGuard(const DiagGuard &) = delete;
    DiagGuard &operator=(const DiagGuard &) = delete;

private:
    ulnDiagHeader *mHeader;
};

// A record outside the list links to itself, a state set by initRecord and restored by
// unlinkRecord. The only record of a list points at the list head instead, so it still counts as
// listed.
bool isListed(const ulnDiagRec *aRecord) { return aRecord->mList.mNext != &aRecord->mList; }

// The caller holds the header's lock and passes a listed record; for an unlisted one the links
// would not change but mNumber would still drop. Only the links change here: the record's memory
// and text stay readable until the header's memory is rewound.
void unlinkRecord(ulnDiagHeader *aHeader, ulnDiagRec *aRecord)
{
    aRecord->mList.mPrev->mNext = aRecord->mList.mNext;
    aRecord->mList.mNext->mPrev = aRecord->mList.mPrev;
    aRecord->mList.mPrev = &aRecord->mList;
    aRecord->mList.mNext = &aRecord->mList;
    aHeader->mNumber--;
}

// Resets the fields without looking at the old links, so a record that is still listed must be
// unlinked first, or its neighbours would go on pointing at it.
void initRecord(ulnDiagHeader *aHeader, ulnDiagRec *aRecord, uint8_t aIsStatic)
{
    aRecord->mList.mPrev = &aRecord->mList;
    aRecord->mList.mNext = &aRecord->mList;
    // List walks get from a node back to its record through mData, so it has to be set before the
    // record is listed.
    aRecord->mList.mData = aRecord;
    aRecord->mHeader = aHeader;
    aRecord->mIsStatic = aIsStatic;
    // The six bytes are the five characters and their terminator.
    std::memcpy(aRecord->mSQLSTATE, "00000", 6);
    aRecord->mNativeErrorCode = 0;
    if (aIsStatic == 1) {
        // The fallback record's text lives in the header itself, so it needs no allocation.
        // Resetting the record also wipes the text it carried before.
        aHeader->mStaticMessage[0] = '\0';
        aRecord->mMessageText = aHeader->mStaticMessage;
    } else {
        aRecord->mMessageText = gUlnDiagEmptyText;
    }
    aRecord->mServerName = "";
    aRecord->mConnectionName = "";
    aRecord->mClassOrigin = "";
    aRecord->mSubClassOrigin = "";
    aRecord->mColumnNumber = SQL_COLUMN_NUMBER_UNKNOWN;
    aRecord->mRowNumber = SQL_NO_ROW_NUMBER;
}

// Decides by the native code alone, so that code has to be in the record before
// ulnDiagHeaderAddDiagRec asks.
bool isMemoryError(const ulnDiagRec *aRecord)
{
    return aRecord->mNativeErrorCode == ULN_NATIVE_HY013 || aRecord->mNativeErrorCode == ULN_NATIVE_HY001;
}

}  // namespace

// Uses the caller's pool, or creates one when aPool is null. The header is written only after the
// pool and the memory both exist, so a return of -1 leaves its fields as they were.
int32_t ulnCreateDiagHeader(ulnObject *aObject, uluChunkPool *aPool)
{
    ulnDiagHeader *sHeader = &aObject->mDiagHeader;
    uluChunkPool *sPool = aPool;
    if (sPool == nullptr) {
        sPool = uluChunkPoolCreate(ULN_DIAG_POOL_CHUNK_SIZE, ULN_DIAG_POOL_MAX_SP, ULN_DIAG_POOL_INITIAL);
        if (sPool == nullptr) {
            return -1;
        }
    }
    uluMemory *sMemory = nullptr;
    if (uluMemoryCreate(sPool, &sMemory) != 0) {
        // Only a pool created here is destroyed on failure; one passed in still belongs to the
        // caller.
        if (aPool == nullptr) {
            sPool->mOp->mDestroyMyself(sPool);
        }
        return -1;
    }
    sHeader->mPool = sPool;
    sHeader->mMemory = sMemory;
    sHeader->mParentObject = aObject;
    sHeader->mDiagRecList.mPrev = &sHeader->mDiagRecList;
    sHeader->mDiagRecList.mNext = &sHeader->mDiagRecList;
    sHeader->mDiagRecList.mData = nullptr;
    sHeader->mReserved = 0;
    sHeader->mNumber = 0;
    sHeader->mAllocedDiagRecCount = 0;
    sHeader->mCursorRowCount = 0;
    sHeader->mRowCount = 0;
    sHeader->mReturnCode = SQL_SUCCESS;
    sHeader->mHasRecords.store(false, std::memory_order_relaxed);
    vqpSpinLockInit(&sHeader->mLock, -1);
    // Self-links the fallback from the start, because ulnDiagRecCreate asks whether it is listed
    // before initialising it again.
    initRecord(sHeader, &sHeader->mStaticDiagRec, 1);
    return 0;
}

// With aDestroyPool 1 the pool goes together with the memory; with any other value only the memory
// goes, as suits a pool shared with others. A second call finds the null pointers and returns -1.
int32_t ulnDestroyDiagHeader(ulnDiagHeader *aHeader, uint32_t aDestroyPool)
{
    if (aHeader->mPool == nullptr || aHeader->mMemory == nullptr) {
        return -1;
    }
    if (aDestroyPool == 1) {
        // Checked before anything is destroyed, so this refusal leaves the header intact.
        if (aHeader->mPool->mOp->mGetRefCnt(aHeader->mPool) == 0) {
            return -1;
        }
        // The memory was created on the pool, so it has to go first.
        aHeader->mMemory->mOp->mDestroyMyself(aHeader->mMemory);
        aHeader->mPool->mOp->mDestroyMyself(aHeader->mPool);
    } else {
        aHeader->mMemory->mOp->mDestroyMyself(aHeader->mMemory);
    }
    aHeader->mMemory = nullptr;
    aHeader->mPool = nullptr;
    return 0;
}

// Always yields a record, from memory or the fallback, so callers have no failure to handle. The
// record is not listed yet: the caller fills it in and then passes it to ulnDiagHeaderAddDiagRec.
void ulnDiagRecCreate(ulnDiagHeader *aHeader, ulnDiagRec **aRecord)
{
    DiagGuard sGuard(aHeader);
    // Raised even before the record is listed, since memory may be taken from here on and the next
    // clearing must not skip the rewind.
    aHeader->mHasRecords.store(true, std::memory_order_relaxed);
    void *sSpace = nullptr;
    if (aHeader->mMemory->mOp->mMalloc(aHeader->mMemory, &sSpace, sizeof(ulnDiagRec)) == 0) {
        ulnDiagRec *sRecord = static_cast<ulnDiagRec *>(sSpace);
        initRecord(aHeader, sRecord, 0);
        aHeader->mAllocedDiagRecCount++;
        *aRecord = sRecord;
        return;
    }
    // The one fallback record is reused in place: taken out of the list first so that it
    // is listed once, as the newest record.
    ulnDiagRec *sFallback = &aHeader->mStaticDiagRec;
    if (isListed(sFallback)) {
        unlinkRecord(aHeader, sFallback);
    }
    initRecord(aHeader, sFallback, 1);
    *aRecord = sFallback;
}

// Releases nothing: a record's memory goes back with all the others when
// ulnClearDiagnosticInfoFromObject rewinds the header's memory.
int32_t ulnDiagRecDestroy(ulnDiagRec *aRecord)
{
    (void)aRecord;
    return 0;
}

// The native code and the row number decide the position, so both must be set before this call.
// Changing them afterwards does not move the record.
void ulnDiagHeaderAddDiagRec(ulnDiagHeader *aHeader, ulnDiagRec *aRecord)
{
    DiagGuard sGuard(aHeader);
    aHeader->mHasRecords.store(true, std::memory_order_relaxed);
    // Adding a listed record again moves it, so mNumber counts it once.
    if (isListed(aRecord)) {
        unlinkRecord(aHeader, aRecord);
    }
    vqlListNode *sHead = &aHeader->mDiagRecList;
    vqlListNode *sNode = &aRecord->mList;
    // A memory error goes to the front and becomes record 1, ahead of whatever was listed before
    // it.
    if (isMemoryError(aRecord)) {
        sNode->mPrev = sHead;
        sNode->mNext = sHead->mNext;
        sHead->mNext->mPrev = sNode;
        sHead->mNext = sNode;
    } else {
        // Records of rows rank by row: a row's record goes before the records of later
        // rows already listed (a call that tells again the rows that failed before it
        // adds them after its own).
        vqlListNode *sAfter = sHead->mPrev;
        // Walks back from the end past later rows. With rows 2, 5 and 7 listed, row 4 passes 7 and
        // 5, stops at 2 and gives 2, 4, 5, 7; a second record for row 5 lands after the first. A
        // record whose row number is zero or negative is appended at the end. The head is tested
        // before mData is read because the head's mData is null.
        while (aRecord->mRowNumber > 0 && sAfter != sHead &&
               static_cast<const ulnDiagRec *>(sAfter->mData)->mRowNumber > aRecord->mRowNumber) {
            sAfter = sAfter->mPrev;
        }
        sNode->mPrev = sAfter;
        sNode->mNext = sAfter->mNext;
        sAfter->mNext->mPrev = sNode;
        sAfter->mNext = sNode;
    }
    aHeader->mNumber++;
}

// An unlisted record is left alone, which keeps mNumber right. mHasRecords stays set, so the next
// clearing still releases the record's memory.
void ulnDiagHeaderRemoveDiagRec(ulnDiagHeader *aHeader, ulnDiagRec *aRecord)
{
    DiagGuard sGuard(aHeader);
    if (aHeader->mNumber > 0 && isListed(aRecord)) {
        unlinkRecord(aHeader, aRecord);
    }
}

// Empties the list but keeps the memory, the allocation count and mHasRecords, so pointers to the
// removed records stay valid until ulnClearDiagnosticInfoFromObject runs.
void ulnDiagRecRemoveAll(ulnObject *aObject)
{
    ulnDiagHeader *sHeader = &aObject->mDiagHeader;
    DiagGuard sGuard(sHeader);
    while (sHeader->mDiagRecList.mNext != &sHeader->mDiagRecList) {
        unlinkRecord(sHeader, static_cast<ulnDiagRec *>(sHeader->mDiagRecList.mNext->mData));
    }
    sHeader->mNumber = 0;
}

bool ulnDiagHoldsRecord(ulnObject *aObject, const char *aSQLSTATE, const char *aMessage)
{
    ulnDiagHeader *sHeader = &aObject->mDiagHeader;
    // Avoids the lock in the common case of no records. A record being posted at this very moment
    // may be missed.
    if (!sHeader->mHasRecords.load(std::memory_order_relaxed)) {
        return false;
    }
    DiagGuard sGuard(sHeader);
    for (vqlListNode *sNode = sHeader->mDiagRecList.mNext; sNode != &sHeader->mDiagRecList; sNode = sNode->mNext) {
        const ulnDiagRec *sRecord = static_cast<const ulnDiagRec *>(sNode->mData);
        if (strcmp(sRecord->mSQLSTATE, aSQLSTATE) == 0 && sRecord->mMessageText != nullptr &&
            strcmp(sRecord->mMessageText, aMessage) == 0) {
            return true;
        }
    }
    return false;
}

// Copies each record, because its memory belongs to the source header and goes with that header's
// next clearing. Order is kept except where ulnDiagHeaderAddDiagRec ranks a record differently.
// The source's return code is not carried over.
void ulnDiagRecMoveAll(ulnObject *aDestination, ulnObject *aSource)
{
    ulnDiagHeader *sFrom = &aSource->mDiagHeader;
    ulnDiagHeader *sTo = &aDestination->mDiagHeader;
    for (;;) {
        ulnDiagRec *sSource = nullptr;
        {
            // The source's lock is released before the destination's is taken. Two moves in
            // opposite directions therefore cannot block each other.
            DiagGuard sGuard(sFrom);
            if (sFrom->mDiagRecList.mNext == &sFrom->mDiagRecList) {
                return;
            }
            sSource = static_cast<ulnDiagRec *>(sFrom->mDiagRecList.mNext->mData);
            unlinkRecord(sFrom, sSource);
        }
        ulnDiagRec *sCopy = nullptr;
        ulnDiagRecCreate(sTo, &sCopy);
        // Puts the text into the destination's memory; sharing the pointer would leave it dangling
        // once the source is cleared.
        ulnDiagRecSetMessageText(sCopy, sSource->mMessageText);
        ulnDiagRecSetSqlState(sCopy, sSource->mSQLSTATE);
        sCopy->mNativeErrorCode = sSource->mNativeErrorCode;
        sCopy->mRowNumber = sSource->mRowNumber;
        sCopy->mColumnNumber = sSource->mColumnNumber;
        // Comes last, since the position depends on the native code and row number copied above.
        ulnDiagHeaderAddDiagRec(sTo, sCopy);
    }
}

int32_t ulnClearDiagnosticInfoFromObject(ulnObject *aObject)
{
    ulnDiagHeader *sHeader = &aObject->mDiagHeader;
    // The call's own counters: only calls that hold the handle write them.
    sHeader->mCursorRowCount = 0;
    sHeader->mRowCount = 0;
    sHeader->mReserved = 0;
    sHeader->mReturnCode.store(SQL_SUCCESS, std::memory_order_release);  // read whole, never ordered against
    // Reset ahead of the early return below, so it restarts at 1 whether or not there are records.
    aObject->mSqlErrorRecordNumber = 1;
    // Most calls find nothing to clear. A thread that gave up waiting for the handle may
    // post its refusal at any time: one posted after this look stays whole, record and
    // return code; one seen here is cleared whole.
    if (!sHeader->mHasRecords.load(std::memory_order_acquire)) {
        return 0;
    }
    DiagGuard sGuard(sHeader);
    while (sHeader->mDiagRecList.mNext != &sHeader->mDiagRecList) {
        unlinkRecord(sHeader, static_cast<ulnDiagRec *>(sHeader->mDiagRecList.mNext->mData));
    }
    // The fallback record takes nothing from mMemory, so a header that used only the fallback
    // needs no rewind.
    if (sHeader->mAllocedDiagRecCount > 0) {
        // Frees the records and their texts together, which is why the list was emptied first. On
        // failure mHasRecords stays set, so the next call does not take the early return and tries
        // again.
        if (sHeader->mMemory->mOp->mFreeToSP(sHeader->mMemory, 0) != 0) {
            return -1;
        }
        sHeader->mAllocedDiagRecCount = 0;
    }
    sHeader->mNumber = 0;
    // Cleared a second time because a refusal may have set its own return code after the first
    // store; its record has just been unlinked, so its code must go too.
    sHeader->mReturnCode = SQL_SUCCESS;
    sHeader->mHasRecords.store(false, std::memory_order_relaxed);
    return 0;
}

void ulnDiagHeaderSetOnlyRecord(ulnDiagHeader *aHeader, const char *aSQLSTATE, const char *aMessage, int32_t aNative,
                                int16_t aReturnCode)
{
    // The lock is held from the first unlink to the return code, so no reader under the lock sees
    // a half-built state. That is why the record is built by hand here and not through
    // ulnDiagRecCreate and ulnDiagHeaderAddDiagRec, which take the same lock.
    DiagGuard sGuard(aHeader);
    aHeader->mHasRecords.store(true, std::memory_order_relaxed);
    while (aHeader->mDiagRecList.mNext != &aHeader->mDiagRecList) {
        unlinkRecord(aHeader, static_cast<ulnDiagRec *>(aHeader->mDiagRecList.mNext->mData));
    }
    aHeader->mNumber = 0;
    size_t      sLength = std::strlen(aMessage);
    void       *sSpace = nullptr;
    void       *sText = nullptr;
    ulnDiagRec *sRecord = &aHeader->mStaticDiagRec;
    // Record and text are needed together; if either allocation fails, the fallback record and its
    // fixed buffer are used.
    if (aHeader->mMemory->mOp->mMalloc(aHeader->mMemory, &sSpace, sizeof(ulnDiagRec)) == 0 &&
        aHeader->mMemory->mOp->mMalloc(aHeader->mMemory, &sText, (uint32_t)sLength + 1) == 0) {
        sRecord = static_cast<ulnDiagRec *>(sSpace);
        initRecord(aHeader, sRecord, 0);
        aHeader->mAllocedDiagRecCount++;
        std::memcpy(sText, aMessage, sLength + 1);
        sRecord->mMessageText = static_cast<char *>(sText);
    } else {
        initRecord(aHeader, sRecord, 1);
        // Leaves room for the terminator: a message of 600 characters is cut to 511.
        size_t sCopy = sLength < ULN_DIAG_FALLBACK_MESSAGE_SIZE - 1 ? sLength : ULN_DIAG_FALLBACK_MESSAGE_SIZE - 1;
        std::memcpy(aHeader->mStaticMessage, aMessage, sCopy);
        aHeader->mStaticMessage[sCopy] = '\0';
    }
    // Copies five bytes without looking for a terminator, so aSQLSTATE must be at least five
    // characters long.
    std::memcpy(sRecord->mSQLSTATE, aSQLSTATE, 5);
    sRecord->mSQLSTATE[5] = '\0';
    sRecord->mNativeErrorCode = aNative;
    // The list is empty at this point, so the head is the neighbour on both sides.
    sRecord->mList.mPrev = &aHeader->mDiagRecList;
    sRecord->mList.mNext = &aHeader->mDiagRecList;
    aHeader->mDiagRecList.mNext = &sRecord->mList;
    aHeader->mDiagRecList.mPrev = &sRecord->mList;
    aHeader->mNumber = 1;
    aHeader->mReturnCode = aReturnCode;
}

// Numbers count from 1 in list order. The record is handed out by pointer, not copied, so it is
// good only until the handle's next clearing.
int32_t ulnGetDiagRecFromObject(ulnObject *aObject, ulnDiagRec **aRecord, int32_t aNumber)
{
    VQE_ASSERT(aRecord != nullptr);
    ulnDiagHeader *sHeader = &aObject->mDiagHeader;
    DiagGuard sGuard(sHeader);
    *aRecord = nullptr;
    // With two records, 1 and 2 are accepted; 0, 3 and negative numbers return -1 with a null
    // record.
    if (aNumber < 1 || aNumber > sHeader->mNumber) {
        return -1;
    }
    int32_t sPosition = 1;
    for (vqlListNode *sNode = sHeader->mDiagRecList.mNext; sNode != &sHeader->mDiagRecList;
         sNode = sNode->mNext, sPosition++) {
        if (sPosition == aNumber) {
            *aRecord = static_cast<ulnDiagRec *>(sNode->mData);
            return 0;
        }
    }
    return -1;
}

ulnDiagHeader *ulnGetDiagHeaderFromObject(ulnObject *aObject) { return &aObject->mDiagHeader; }

int32_t ulnDiagGetReturnCode(ulnDiagHeader *aHeader, int16_t *aReturnCode)
{
    *aReturnCode = aHeader->mReturnCode;
    return 0;
}

int32_t ulnDiagGetNumber(ulnDiagHeader *aHeader, int32_t *aNumber)
{
    *aNumber = aHeader->mNumber;
    return 0;
}

int32_t ulnDiagGetCursorRowCount(ulnDiagHeader *aHeader, int32_t *aCount)
{
    *aCount = aHeader->mCursorRowCount;
    return 0;
}

int32_t ulnDiagGetDynamicFunction(ulnDiagHeader *aHeader, const char **aText)
{
    (void)aHeader;
    *aText = "";
    return 0;
}

int32_t ulnDiagGetDynamicFunctionCode(ulnDiagHeader *aHeader, int32_t *aCode)
{
    (void)aHeader;
    *aCode = 0;
    return 0;
}

// Stores a copy, so the caller keeps its own text; null counts as empty. Text replaced in an
// allocated record is not freed singly but stays in the header's memory until the next clearing.
void ulnDiagRecSetMessageText(ulnDiagRec *aRecord, const char *aText)
{
    VQE_ASSERT(aRecord != nullptr);
    const char *sText = aText != nullptr ? aText : "";
    size_t sLength = std::strlen(sText);
    ulnDiagHeader *sHeader = aRecord->mHeader;
    if (aRecord->mIsStatic == 1) {
        size_t sCopy = sLength < ULN_DIAG_FALLBACK_MESSAGE_SIZE - 1 ? sLength : ULN_DIAG_FALLBACK_MESSAGE_SIZE - 1;
        // Unlike memcpy, memmove allows aText to point into this same buffer.
        std::memmove(sHeader->mStaticMessage, sText, sCopy);
        sHeader->mStaticMessage[sCopy] = '\0';
        aRecord->mMessageText = sHeader->mStaticMessage;
        return;
    }
    DiagGuard sGuard(sHeader);
    sHeader->mHasRecords.store(true, std::memory_order_relaxed);
    void *sSpace = nullptr;
    // At this length adding the terminator would wrap the 32-bit size to 0. Either failure leaves
    // the record usable, with an empty message beside its SQLSTATE and native code.
    if (sLength >= UINT32_MAX ||
        sHeader->mMemory->mOp->mMalloc(sHeader->mMemory, &sSpace, (uint32_t)sLength + 1) != 0) {
        aRecord->mMessageText = gUlnDiagEmptyText;
        return;
    }
    std::memcpy(sSpace, sText, sLength + 1);
    aRecord->mMessageText = static_cast<char *>(sSpace);
}

// Reports the full length even when the copy is cut, so the caller can tell: a text of 20
// characters and a buffer of 10 give 9 characters, a terminator and a length of 20. The result is
// 0 in that case too.
int32_t ulnDiagRecGetMessageText(ulnDiagRec *aRecord, char *aBuffer, int32_t aBufferLength, int16_t *aTextLength)
{
    VQE_ASSERT(aRecord != nullptr);
    size_t sLength = std::strlen(aRecord->mMessageText);
    if (aTextLength != nullptr) {
        *aTextLength = (int16_t)sLength;
    }
    // A length of zero or less must not reach the subtraction below, where the unsigned arithmetic
    // would turn it into a huge size.
    if (aBufferLength > 0 && aBuffer != nullptr) {
        size_t sCopy = sLength < (size_t)aBufferLength - 1 ? sLength : (size_t)aBufferLength - 1;
        std::memcpy(aBuffer, aRecord->mMessageText, sCopy);
        aBuffer[sCopy] = '\0';
    }
    return 0;
}

void ulnDiagRecSetSqlState(ulnDiagRec *aRecord, const char *aState)
{
    VQE_ASSERT(aRecord != nullptr && aState != nullptr);
    // Takes at most five characters. After the clearing below, the sixth byte stays a terminator,
    // and a shorter state such as IH is padded with zeros.
    size_t sLength = strnlen(aState, 5);
    std::memset(aRecord->mSQLSTATE, 0, sizeof(aRecord->mSQLSTATE));
    std::memcpy(aRecord->mSQLSTATE, aState, sLength);
}

// Hands out the record's own buffer, so the text changes with the record and lasts only as long as
// it does.
void ulnDiagRecGetSqlState(ulnDiagRec *aRecord, const char **aState)
{
    VQE_ASSERT(aRecord != nullptr && aState != nullptr);
    *aState = aRecord->mSQLSTATE;
}

// Set it before listing the record: ulnDiagHeaderAddDiagRec reads it to decide whether the record
// goes first.
void ulnDiagRecSetNativeErrorCode(ulnDiagRec *aRecord, int32_t aNative) { aRecord->mNativeErrorCode = aNative; }
int32_t ulnDiagRecGetNativeErrorCode(ulnDiagRec *aRecord) { return aRecord->mNativeErrorCode; }
// A positive row number ranks the record among those of other rows, but only at the moment it is
// listed.
void ulnDiagRecSetRowNumber(ulnDiagRec *aRecord, int32_t aRow) { aRecord->mRowNumber = aRow; }
int32_t ulnDiagRecGetRowNumber(ulnDiagRec *aRecord) { return aRecord->mRowNumber; }
void ulnDiagRecSetColumnNumber(ulnDiagRec *aRecord, int32_t aColumn) { aRecord->mColumnNumber = aColumn; }
int32_t ulnDiagRecGetColumnNumber(ulnDiagRec *aRecord) { return aRecord->mColumnNumber; }

int32_t ulnDiagGetNative(ulnDiagRec *aRecord, int32_t *aNative)
{
    VQE_ASSERT(aRecord != nullptr && aNative != nullptr);
    *aNative = aRecord->mNativeErrorCode;
    return 0;
}

// Passes on the stored pointer without copying, so the text belongs to the record.
static int32_t getText(const char *aField, const char **aText)
{
    VQE_ASSERT(aText != nullptr);
    *aText = aField;
    return 0;
}

int32_t ulnDiagGetClassOrigin(ulnDiagRec *aRecord, const char **aText) { return getText(aRecord->mClassOrigin, aText); }
int32_t ulnDiagGetSubClassOrigin(ulnDiagRec *aRecord, const char **aText) { return getText(aRecord->mSubClassOrigin, aText); }
int32_t ulnDiagGetConnectionName(ulnDiagRec *aRecord, const char **aText) { return getText(aRecord->mConnectionName, aText); }
int32_t ulnDiagGetServerName(ulnDiagRec *aRecord, const char **aText) { return getText(aRecord->mServerName, aText); }

// Tells whether a field is answered from the header or from a single record, which the caller must
// then pick by number. An unknown identifier yields class 0 and -1.
int32_t ulnDiagGetDiagIdentifierClass(int16_t aIdentifier, int32_t *aClass)
{
    switch (aIdentifier) {
    case SQL_DIAG_RETURNCODE:
    case SQL_DIAG_NUMBER:
    case SQL_DIAG_ROW_COUNT:
    case SQL_DIAG_DYNAMIC_FUNCTION:
    case SQL_DIAG_DYNAMIC_FUNCTION_CODE:
    case SQL_DIAG_CURSOR_ROW_COUNT:
        *aClass = ULN_DIAG_HEADER_FIELD;
        return 0;
    case SQL_DIAG_SQLSTATE:
    case SQL_DIAG_NATIVE:
    case SQL_DIAG_MESSAGE_TEXT:
    case SQL_DIAG_CLASS_ORIGIN:
    case SQL_DIAG_SUBCLASS_ORIGIN:
    case SQL_DIAG_CONNECTION_NAME:
    case SQL_DIAG_SERVER_NAME:
    case SQL_DIAG_ROW_NUMBER:
    case SQL_DIAG_COLUMN_NUMBER:
        *aClass = ULN_DIAG_RECORD_FIELD;
        return 0;
    default:
        *aClass = 0;
        return -1;
    }
}
