// The LOB object: initialisation from the server type, its state and its locator, and
// reads of values the driver already holds (inline bytes that came with a fetched row).

#include "ul/uln/ulnLob.h"

#include <cstring>

#include "ul/uln/ulnCache.h"
#include "ul/uln/ulnConv.h"
#include "ul/uln/ulnDesc.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnLobBuffer.h"
#include "ul/uln/ulnLobCache.h"
#include "ul/uln/ulnRequestWriters.h"
#include "ul/uln/ulnMeta.h"
#include "ul/uln/ulnTypes.h"

int32_t ulnLobInitialize(ulnLob *aLob, uint32_t aMTYPE)
{
    uint32_t sType = 0;
    switch (aMTYPE) {
    case ULN_MTYPE_BLOB:
    case ULN_MTYPE_BLOB_LOCATOR: sType = 1; break;
    case ULN_MTYPE_CLOB:
    case ULN_MTYPE_CLOB_LOCATOR: sType = 2; break;
    default: return -1;
    }
    *aLob = ulnLob{};
    aLob->mType = sType;
    aLob->mState = ULN_LOB_STATE_INITIALIZED;
    aLob->mOp = &gUlnLobOp;
    return 0;
}

uint32_t ulnLobGetState(ulnLob *aLob) { return aLob->mState; }

int32_t ulnLobSetLocator(ulnFnContext *aFnContext, ulnLob *aLob, uint64_t aLocatorID)
{
    if (aLob->mState != ULN_LOB_STATE_INITIALIZED) {
        (void)ulnError(aFnContext, ULN_EI_HY013_LOB_STATE, "ulnLobSetLocator");
        return -1;
    }
    aLob->mLocatorID = aLocatorID;
    aLob->mState = ULN_LOB_STATE_LOCATOR_SET;
    return 0;
}

int32_t ulnLobOpen(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnLob *aLob)
{
    (void)aPtContext;
    if (aLob->mState != ULN_LOB_STATE_LOCATOR_SET && aLob->mState != ULN_LOB_STATE_OPENED) {
        (void)ulnError(aFnContext, ULN_EI_HY013_LOB_STATE, "ulnLobOpen");
        return -1;
    }
    aLob->mState = ULN_LOB_STATE_OPENED;
    return 0;
}

ulnStmt *ulnLobStmtOf(ulnFnContext *aFnContext)
{
    ulnObject *sObject = aFnContext->mHandle.mObj;
    return sObject != nullptr && ULN_OBJ_GET_TYPE(sObject) == ULN_OBJ_TYPE_STMT ? aFnContext->mHandle.mStmt : nullptr;
}

int32_t ulnLobFindInCurrentRow(ulnFnContext *aFnContext, ulnStmt *aStmt, uint64_t aLocatorID, const ulnLob **aValue)
{
    *aValue = nullptr;
    ulnCache *sCache = aStmt->mCache;
    if (sCache == nullptr || sCache->mHasLobColumn != 1 || sCache->mRowCount == 0) {
        return 0;
    }
    uint16_t sCount = ulnStmtGetColumnCount(aStmt);
    for (uint32_t i = 1; i <= sCount; i++) {
        ulnDescRec *sIrdRec = ulnStmtGetIrdRec(aStmt, i);
        uint32_t    sMTYPE = sIrdRec != nullptr ? sIrdRec->mMeta.mMType : 0;
        if (sMTYPE != ULN_MTYPE_BLOB && sMTYPE != ULN_MTYPE_CLOB) {
            continue;
        }
        const ulnColumn *sColumn =
            sCache->mColumn != nullptr && i < sCache->mColumnArraySize ? ulnCacheGetColumn(sCache, i) : nullptr;
        if (sColumn == nullptr || sColumn->mBuffer == nullptr || sColumn->mMTYPE != sMTYPE) {
            (void)ulnError(aFnContext, ULN_EI_HY010_SEQUENCE);
            return -1;
        }
        const ulnLob *sValue = reinterpret_cast<const ulnLob *>(sColumn->mBuffer);
        if (sValue->mLocatorID == aLocatorID) {
            *aValue = sValue;
            return 0;
        }
    }
    return 0;
}

namespace {

// How a read of a held value ended.
enum class Held { Served, NotHeld, Failed };

// Bytes the driver holds that the buffer refused: the read fails with the buffer's own
// diagnostic, or a general one when it left none.
Held refused(ulnFnContext *aFnContext)
{
    if (aFnContext->mSqlReturn != SQL_ERROR) {
        (void)ulnError(aFnContext, ULN_EI_HY013_MEMORY, "ulnLobGetData");
    }
    return Held::Failed;
}

// Hands [aOffset, aOffset + aSize) of a value of aLength bytes at aData to the buffer.
// A buffer that refuses the bytes fails the read: asking the server would feed the same
// buffer again after it took part of them.
Held serveInline(ulnFnContext *aFnContext, ulnLob *aLob, const uint8_t *aData, uint32_t aLength, uint32_t aOffset,
                 uint32_t aSize)
{
    if ((uint64_t)aOffset + aSize > aLength) {
        (void)ulnError(aFnContext, ULN_EI_HY000_LOB_RANGE);
        return Held::Failed;
    }
    return aLob->mBuffer->mOp->mDataIn(nullptr, 0, aSize, aData + aOffset, aFnContext) == 0 ? Held::Served
                                                                                          : refused(aFnContext);
}

// The current row's decoded BLOB and CLOB columns, then the statement's LOB cache.
Held readFromStatement(ulnFnContext *aFnContext, ulnLob *aLob, uint32_t aOffset, uint32_t aSize)
{
    ulnStmt *sStmt = ulnLobStmtOf(aFnContext);
    if (sStmt == nullptr) {
        return Held::NotHeld;
    }
    const ulnLob *sValue = nullptr;
    if (ulnLobFindInCurrentRow(aFnContext, sStmt, aLob->mLocatorID, &sValue) != 0) {
        return Held::Failed;
    }
    if (sValue != nullptr) {
        return sValue->mData == nullptr ? Held::NotHeld
                                        : serveInline(aFnContext, aLob, sValue->mData, sValue->mSize, aOffset, aSize);
    }
    if (ulnLobCacheGetLob(sStmt->mLobCache, aLob->mLocatorID, aOffset, aSize, aFnContext) == 0) {
        return Held::Served;
    }
    switch (ulnLobCacheGetErr(sStmt->mLobCache)) {
    case ULN_LOB_CACHE_ERR_RANGE: (void)ulnError(aFnContext, ULN_EI_HY000_LOB_RANGE); return Held::Failed;
    case ULN_LOB_CACHE_ERR_REFUSED: return refused(aFnContext);
    default: return Held::NotHeld;
    }
}

}  // namespace

int32_t ulnLobGetData(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnLob *aLob, ulnLobBuffer *aBuffer,
                      uint32_t aOffset, uint32_t aSize)
{
    aLob->mBuffer = aBuffer;
    aLob->mSizeRetrieved = 0;
    aLob->mSizeExpected = aSize;
    if (ulnConvGetDbc(aFnContext) == nullptr) {
        aLob->mBuffer = nullptr;
        return -1;
    }
    if (aSize == 0 || (aBuffer->mKind != ULN_LOB_BUFFER_FILE && aBuffer->mOp->mGetSize(aBuffer) == 0)) {
        aLob->mBuffer = nullptr;
        return 0;
    }
    void *sSavedArgs = aFnContext->mArgs;
    aFnContext->mArgs = aLob;
    // A value that came inline with its row is served from there; the object decoded
    // from the row carries the bytes itself.
    Held sHeld = aLob->mData != nullptr ? serveInline(aFnContext, aLob, aLob->mData, aLob->mSize, aOffset, aSize)
                                        : readFromStatement(aFnContext, aLob, aOffset, aSize);
    int32_t sRc = sHeld == Held::Served ? 0 : -1;
    if (sHeld == Held::NotHeld) {
        sRc = ulnLobGetDataFromServer(aFnContext, aPtContext, aLob, aOffset, aSize);
    }
    aFnContext->mArgs = sSavedArgs;
    aLob->mBuffer = nullptr;
    return sRc;
}

namespace {

struct PieceFill {
    const uint8_t *mData;
    uint32_t       mLength;
};

int32_t fillFromMemory(void *aContext, uint8_t *aTarget, uint32_t aMaxLength)
{
    const PieceFill *sFill = static_cast<const PieceFill *>(aContext);
    uint32_t         sCount = sFill->mLength < aMaxLength ? sFill->mLength : aMaxLength;
    if (sCount > 0) {
        memcpy(aTarget, sFill->mData, sCount);
    }
    return (int32_t)sCount;
}

}  // namespace

int32_t ulnLobAppendCore(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnLob *aLob, const uint8_t *aData,
                         uint32_t aLength)
{
    if (aLob->mState != ULN_LOB_STATE_OPENED) {
        (void)ulnError(aFnContext, ULN_EI_HY013_LOB_NOT_OPEN, "LobAppend");
        return -1;
    }
    if (aLength > ULN_LOB_PIECE_SIZE) {
        (void)ulnError(aFnContext, ULN_EI_HY013_MEMORY, "LobAppend");
        return -1;
    }
    PieceFill sFill = {aData, aLength};
    uint32_t  sWritten = 0;
    if (ulnWriteLobPutREQ(aFnContext, aPtContext, aLob->mLocatorID, aLength, fillFromMemory, &sFill, &sWritten) != 0) {
        return -1;
    }
    aLob->mSize += sWritten;
    return 0;
}
