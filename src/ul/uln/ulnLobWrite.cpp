// The LOB operations that change or free a value on the server and ask its length:
// OverWrite, Append and Update (LobPutBegin, the buffer's pieces, LobPutEnd), Trim,
// Close with the locator's LobFree, the length by locator, and the reply callbacks of
// those exchanges.
#include "core/vqp/vqp.h"
#include "ul/uln/ulnCache.h"
#include "ul/uln/ulnCallback.h"
#include "ul/uln/ulnColumn.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDesc.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnLob.h"
#include "ul/uln/ulnLobBuffer.h"
#include "ul/uln/ulnLobCache.h"
#include "ul/uln/ulnObject.h"
#include "ul/uln/ulnPtContext.h"
#include "ul/uln/ulnOdbc.h"
#include "ul/uln/ulnRequestWriters.h"
#include "ul/uln/ulnTypes.h"

namespace {

// What a LobGetSize asked, for its reply to fill.
struct ulnLobSizeAsked {
    // The locator the reply must name; ulnCallbackLobGetSizeResult refuses a reply for another
    // one.
    uint64_t  mLocatorID;
    // The caller's own result pointer, written by the callback once the reply has passed its
    // checks.
    uint32_t *mLength;
    // Tells a missing reply from a length of 0, which is a valid answer, and makes a second reply
    // to the same question a protocol error.
    bool      mAnswered;
};

// The sequence Update, Append and OverWrite share: LobPutBegin at aOffset for the
// buffer's data size, the buffer's pieces, LobPutEnd, one flush and the replies. When
// the pieces fail, LobPutEnd still goes out so that the server closes the write.
int32_t writeValue(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnLob *aLob, ulnLobBuffer *aBuffer,
                   uint32_t aOffset)
{
    if (ulnLobBufferEndsInsideUnit(aBuffer, aBuffer->mOp->mGetSize(aBuffer))) {
        // An odd number of UTF-16 bytes has no last character: refused before anything goes.
        (void)ulnError(aFnContext, ULN_EI_HY090_STRING_LENGTH);
        return -1;
    }
    // mDataOut is handed the LOB and not the buffer, so the two are tied together for the length
    // of this exchange.
    aLob->mBuffer = aBuffer;
    // Stays -1 unless every step succeeds, so pieces that failed still fail the call even when the
    // LobPutEnd sent after them is answered well.
    int32_t sRc = -1;
    if (ulnLobCheckLink(aFnContext, aPtContext) == 0 &&
        ulnWriteLobPutBeginREQ(aFnContext, aPtContext, aLob->mLocatorID, aOffset, aBuffer->mOp->mGetSize(aBuffer)) ==
            0) {
        if (aBuffer->mOp->mDataOut(aFnContext, aPtContext, aLob) != 0) {
            if (ulnWriteLobPutEndREQ(aFnContext, aPtContext, aLob->mLocatorID) == 0) {
                (void)ulnFlushAndReadProtocol(aFnContext, aPtContext, ulnLobResponseTimeout(aFnContext));
            }
        } else if (ulnWriteLobPutEndREQ(aFnContext, aPtContext, aLob->mLocatorID) == 0 &&
                   ulnFlushAndReadProtocol(aFnContext, aPtContext, ulnLobResponseTimeout(aFnContext)) == 0) {
            sRc = 0;
        }
    }
    // The buffer belongs to the caller and may be a local of it, as in ulnPutLob, so the LOB must
    // not keep the pointer past this call.
    aLob->mBuffer = nullptr;
    return sRc;
}

// Leaves the diagnostic itself, with aWho as its argument, so a caller has only to return -1 on
// false.
bool isOpened(ulnFnContext *aFnContext, const ulnLob *aLob, const char *aWho)
{
    if (aLob->mState != ULN_LOB_STATE_OPENED) {
        (void)ulnError(aFnContext, ULN_EI_HY013_LOB_NOT_OPEN, aWho);
        return false;
    }
    return true;
}

// The length of the LOB with aLocatorID in any cached raw row: its 8-byte locator and
// the low 32 bits of the 8-byte length behind it.
bool lengthInCachedRows(ulnStmt *aStmt, uint64_t aLocatorID, uint32_t *aLength)
{
    ulnCache *sCache = aStmt->mCache;
    // Without a cache the answer is simply not found, and ulnLobGetSize goes on to ask the server.
    if (sCache == nullptr) {
        return false;
    }
    uint16_t sColumnCount = ulnStmtGetColumnCount(aStmt);
    for (uint32_t k = 0; k < sCache->mRowCount; k++) {
        const ulnCacheRP *sEntry = ulnCacheGetRow(sCache, k);
        uint32_t          sOffset = 0;
        // Rows count from 0 but descriptor records from 1. An entry with no row data is passed
        // over without ending the search.
        for (uint32_t i = 1; i <= sColumnCount && sEntry->mRow != nullptr; i++) {
            ulnDescRec *sIrdRec = ulnStmtGetIrdRec(aStmt, i);
            // The columns behind this one can be located only by walking over it, so the rest of
            // the row is given up and the next row tried.
            if (sIrdRec == nullptr) {
                break;
            }
            ulnColumn sColumn = {};
            sColumn.mMTYPE = (uint16_t)sIrdRec->mMeta.mMType;
            // The walk moves sOffset on to the next column, so the start of this one is kept
            // first; the difference is the bytes it takes up.
            uint32_t sStart = sOffset;
            if (ulnDataGetNextColumnOffset(&sColumn, sEntry->mRow, sEntry->mRowLength, &sOffset) != 0) {
                break;  // a row that cannot be walked tells no more
            }
            // The locator and the length need 16 bytes together. A LOB column running from 40 to
            // 41 holds neither, and reading on would run into its neighbour. sOffset already
            // stands at the next column, so continue is enough.
            if ((sColumn.mMTYPE != ULN_MTYPE_BLOB && sColumn.mMTYPE != ULN_MTYPE_CLOB) || sOffset - sStart < 16) {
                continue;
            }
            const uint8_t *sRaw = sEntry->mRow + sStart;
            uint64_t       sLocator = 0;
            uint64_t       sLength = 0;
            // Both numbers are stored high byte first: length bytes 00 00 00 00 00 00 01 2C shift
            // in to 0x12C, which is 300.
            for (int b = 0; b < 8; b++) {
                sLocator = (sLocator << 8) | sRaw[b];
                sLength = (sLength << 8) | sRaw[8 + b];
            }
            if (sLocator == aLocatorID) {
                *aLength = (uint32_t)sLength;
                return true;
            }
        }
    }
    return false;
}

}  // namespace

int32_t ulnLobOverWrite(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnLob *aLob, ulnLobBuffer *aBuffer)
{
    if (!isOpened(aFnContext, aLob, "ulnLobOverWrite")) {
        return -1;
    }
    // The new value starts from nothing, so the old size is dropped before the write at offset 0.
    aLob->mSize = 0;
    return writeValue(aFnContext, aPtContext, aLob, aBuffer, 0);
}

int32_t ulnLobAppend(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnLob *aLob, ulnLobBuffer *aBuffer)
{
    if (!isOpened(aFnContext, aLob, "ulnLobAppend")) {
        return -1;
    }
    // The new bytes go in at mSize, so it must hold the value's present length when this is
    // called.
    return writeValue(aFnContext, aPtContext, aLob, aBuffer, aLob->mSize);
}

int32_t ulnLobUpdate(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnLob *aLob, ulnLobBuffer *aBuffer,
                     uint32_t aOffset, uint32_t aReplacedLength)
{
    // Kept because mSize is set to the write's offset next, while the new size is worked out from
    // the old one.
    uint32_t sSizeBefore = aLob->mSize;
    aLob->mSize = aOffset;
    if (writeValue(aFnContext, aPtContext, aLob, aBuffer, aOffset) != 0) {
        return -1;
    }
    // Worked in signed 64 bits so that neither end wraps: 100 bytes with 30 replaced by 50 give
    // 120, while 10 with 30 replaced by 5 give -15, which the next line turns into 0. A sum above
    // UINT32_MAX is held at that.
    int64_t sSize = (int64_t)sSizeBefore - aReplacedLength + aBuffer->mOp->mGetSize(aBuffer);
    aLob->mSize = sSize < 0 ? 0 : sSize > UINT32_MAX ? UINT32_MAX : (uint32_t)sSize;
    return 0;
}

int32_t ulnLobTrim(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnLob *aLob, uint32_t aOffset)
{
    if (ulnLobCheckLink(aFnContext, aPtContext) != 0) {
        return -1;
    }
    // A 0 here means the request was written, not that the server has trimmed; ulnTrimLob learns
    // that when it closes the exchange.
    return ulnWriteLobTrimREQ(aFnContext, aPtContext, aLob->mLocatorID, aOffset);
}

int32_t ulnLobClose(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnLob *aLob)
{
    // A locator that was set but not yet opened can be closed too.
    if (aLob->mState != ULN_LOB_STATE_LOCATOR_SET && aLob->mState != ULN_LOB_STATE_OPENED) {
        (void)ulnError(aFnContext, ULN_EI_HY013_LOB_STATE, "ulnLobClose");
        return -1;
    }
    // Freed before the fields are cleared, so that after a failure the LOB still has its locator
    // and state.
    if (ulnLobFreeLocator(aFnContext, aPtContext, aLob->mLocatorID) != 0) {
        return -1;
    }
    // The object is left without a locator, and isOpened refuses it until it has been opened
    // again.
    aLob->mState = ULN_LOB_STATE_INITIALIZED;
    aLob->mLocatorID = 0;
    aLob->mSize = 0;
    aLob->mSizeRetrieved = 0;
    aLob->mSizeExpected = 0;
    return 0;
}

int32_t ulnLobFreeLocator(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint64_t aLocatorID)
{
    if (ulnLobCheckLink(aFnContext, aPtContext) != 0 ||
        ulnWriteLobFreeREQ(aFnContext, aPtContext, aLocatorID) != 0) {
        return -1;
    }
    // Not checked for null, because ulnLobCheckLink has already refused a handle without a
    // connection.
    ulnDbc *sDbc = ulnDiagFindDbc(aFnContext->mHandle.mObj);
    // The IPC link answers a LobFree at once; elsewhere it waits for the next flush.
    if (sDbc->mConnType == ULN_CONNTYPE_IPC &&
        ulnFlushAndReadProtocol(aFnContext, aPtContext, ulnLobResponseTimeout(aFnContext)) != 0) {
        return -1;
    }
    // The cached entry must go with the locator, or ulnLobGetSize could go on answering for a
    // freed LOB. Off IPC it goes before the server has seen the request. A call with no statement
    // has no such cache and succeeds.
    ulnStmt *sStmt = ulnLobStmtOf(aFnContext);
    return sStmt != nullptr && ulnLobCacheRemove(sStmt->mLobCache, aLocatorID) != 0 ? -1 : 0;
}

// Looks in the nearest place first: the current row, the statement's LOB cache, the raw cached
// rows, and only then the server, which costs a round trip.
int32_t ulnLobGetSize(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint64_t aLocatorID, uint32_t *aLength)
{
    ulnDbc *sDbc = ulnDiagFindDbc(aFnContext->mHandle.mObj);
    if (sDbc == nullptr) {
        ulnSetReturnCode(aFnContext, SQL_INVALID_HANDLE);
        return -1;
    }
    // Refused ahead of the local lookups, so on such a link even a length already held here is not
    // given.
    if (sDbc->mCmiLinkImpl == CMN_LINK_IMPL_IPCDA) {
        (void)ulnError(aFnContext, ULN_EI_HYC00_IPCDA);
        return -1;
    }
    ulnStmt *sStmt = ulnLobStmtOf(aFnContext);
    if (sStmt != nullptr) {
        const ulnLob *sValue = nullptr;
        // A nonzero result is a failure of the search; a locator that is merely not in the row
        // leaves sValue null and the search goes on.
        if (ulnLobFindInCurrentRow(aFnContext, sStmt, aLocatorID, &sValue) != 0) {
            return -1;
        }
        if (sValue != nullptr) {
            *aLength = sValue->mSize;
            return 0;
        }
        // The two lookups report success in opposite ways: the LOB cache with 0, the cached rows
        // with true.
        if (ulnLobCacheGetLobLength(sStmt->mLobCache, aLocatorID, aLength) == 0 ||
            lengthInCachedRows(sStmt, aLocatorID, aLength)) {
            return 0;
        }
    }
    // The link is checked this late because a length found locally needs no exchange.
    if (ulnLobCheckLink(aFnContext, aPtContext) != 0 ||
        ulnWriteLobGetSizeREQ(aFnContext, aPtContext, aLocatorID) != 0) {
        return -1;
    }
    ulnLobSizeAsked sAsked = {.mLocatorID = aLocatorID, .mLength = aLength, .mAnswered = false};
    void           *sSavedArgs = aFnContext->mArgs;
    uint8_t         sSavedReply = aFnContext->mArgsReply;
    // mArgs and mArgsReply change as a pair: the callback casts mArgs to ulnLobSizeAsked on the
    // strength of mArgsReply alone.
    aFnContext->mArgs = &sAsked;
    aFnContext->mArgsReply = CMP_OP_DB_LobGetSizeResult;
    int32_t sRc = ulnFlushAndReadProtocol(aFnContext, aPtContext, ulnLobResponseTimeout(aFnContext));
    // Put back before any return, since sAsked is a local and a later reply must not reach it.
    aFnContext->mArgs = sSavedArgs;
    aFnContext->mArgsReply = sSavedReply;
    // The exchange can end well without a length reply having come, and then *aLength was not set.
    if (sRc == 0 && !sAsked.mAnswered) {
        return ulnReplyRefuse(aFnContext, "The server did not answer the LOB length asked for.");
    }
    return sRc;
}

/* ---- reply callbacks ---- */

int ulnCallbackLobGetSizeResult(cmiProtocolContext *aContext, cmiProtocol *aProtocol, void *aOwner,
                                void *aUserContext)
{
    (void)aProtocol;
    (void)aOwner;
    ulnFnContext *sFnContext = static_cast<ulnFnContext *>(aUserContext);
    uint64_t      sLocator = 0;
    uint32_t      sLength = 0;
    // The fields are read in the order they are sent, locator first, and before the question is
    // looked at.
    if (cmiReadULong(aContext, &sLocator) != 0 || cmiReadUInt(aContext, &sLength) != 0) {
        return ulnReplyRefuse(sFnContext, "The server's LOB length reply is cut short.");
    }
    // mArgs holds what the running call asked only while the call waits for this reply.
    if (sFnContext->mArgsReply != CMP_OP_DB_LobGetSizeResult || sFnContext->mArgs == nullptr) {
        return ulnReplyRefuse(sFnContext, "The server sent a LOB length nobody asked for.");
    }
    ulnLobSizeAsked *sAsked = static_cast<ulnLobSizeAsked *>(sFnContext->mArgs);
    if (sAsked->mAnswered || sLocator != sAsked->mLocatorID) {
        return ulnReplyRefuse(sFnContext, "The server's LOB length names another LOB.");
    }
    *sAsked->mLength = sLength;
    // Set after the length is stored; from here on another reply to this question is refused.
    sAsked->mAnswered = true;
    return 0;
}

// None of these replies is awaited through mArgsReply: writeValue and ulnLobFreeLocator judge
// their exchanges by what ulnFlushAndReadProtocol returns.
ULN_CALLBACK_EMPTY(ulnCallbackDBLobPutBeginResult)
ULN_CALLBACK_EMPTY(ulnCallbackDBLobPutEndResult)
ULN_CALLBACK_EMPTY(ulnCallbackLobFreeResult)
ULN_CALLBACK_EMPTY(ulnCallbackLobFreeAllResult)
ULN_CALLBACK_EMPTY(ulnCallbackLobTrimResult)
