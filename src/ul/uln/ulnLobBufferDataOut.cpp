// The data-out operations of the LOB buffers: the application's bytes, file or text sent
// as LobPut pieces of at most ULN_LOB_PIECE_SIZE bytes, each written straight into the
// protocol context's write block; text is converted from the client set or UTF-16 into
// the database set on the way. Each piece adds its length to the LOB's size; a file is
// sent at the size it had when opened, whatever LOB offset the transfer starts at, and a
// file that ends before that size fails the write; one whose status told no size was
// read whole when it was opened and is sent from memory. Text written in pieces carries a
// character cut at a piece's end to the next piece (ulnLobCarry).
#include <cstring>

#include "core/vqi/vqi.h"
#include "core/vqp/vqp.h"
#include "mt/mtcl/mtl.h"
#include "ul/uln/ulnCharSet.h"
#include "ul/uln/ulnConv.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnLob.h"
#include "ul/uln/ulnLobBuffer.h"
#include "ul/uln/ulnObject.h"
#include "ul/uln/ulnRequestWriters.h"

namespace {

// Where the block stood before a call's first piece, so that a failure can take back the
// pieces that have not left yet.
class BlockMark {
public:
    explicit BlockMark(ulnPtContext *aPtContext)
        : mCm(&aPtContext->mCmiPtContext), mCursor(mCm->mWriteBlock->mCursor), mSerial(mCm->mWriteHeader.mSerialNo)
    {
    }
    int32_t rollBack() const
    {
        if (mCm->mWriteHeader.mSerialNo == mSerial && mCm->mWriteBlock->mCursor >= mCursor) {
            mCm->mWriteBlock->mCursor = mCursor;
        }
        return -1;
    }

private:
    cmiProtocolContext *mCm;
    uint16_t            mCursor;
    uint32_t            mSerial;
};

// Sends LobPut pieces that aFill writes until it withdraws one or aLimit bytes went;
// each piece adds its length to the LOB's size. A failure takes back the pieces of this
// call that are still in the block.
int32_t sendPieces(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnLob *aLob, ulnLobPutFill aFill,
                   void *aFillContext, uint64_t aLimit)
{
    BlockMark sMark(aPtContext);
    for (uint64_t sSent = 0; sSent < aLimit;) {
        uint32_t sLength = 0;
        if (ulnWriteLobPutREQ(aFnContext, aPtContext, aLob->mLocatorID, ULN_LOB_PIECE_SIZE, aFill, aFillContext,
                              &sLength) != 0) {
            return sMark.rollBack();
        }
        if (sLength == 0) {
            break;
        }
        aLob->mSize += sLength;
        sSent += sLength;
    }
    return 0;
}

// aSize bytes of memory as LobPut pieces, in order; nothing for 0.
int32_t sendMemory(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnLob *aLob, const uint8_t *aData,
                   uint32_t aSize)
{
    for (uint32_t sSent = 0; sSent < aSize;) {
        uint32_t sPiece = aSize - sSent < ULN_LOB_PIECE_SIZE ? aSize - sSent : ULN_LOB_PIECE_SIZE;
        if (ulnLobAppendCore(aFnContext, aPtContext, aLob, aData + sSent, sPiece) != 0) {
            return -1;
        }
        sSent += sPiece;
    }
    return 0;
}

bool isOpened(ulnFnContext *aFnContext, const ulnLob *aLob, const char *aWho)
{
    if (aLob->mState != ULN_LOB_STATE_OPENED) {
        (void)ulnError(aFnContext, ULN_EI_HY013_LOB_NOT_OPEN, aWho);
        return false;
    }
    return true;
}

/* ---- FILE ---- */

struct FileFill {
    ulnFnContext *mFnContext;
    vqpFile       mFile;
    uint64_t      mRemaining;  // of the size LobPutBegin announced
};

// Fills a piece wholly from the file. A file that ends before the announced size shrank
// after it was opened: the piece is refused before it is counted, so a short value is
// never sent as if it were whole.
int32_t fillFromFile(void *aContext, uint8_t *aTarget, uint32_t aMaxLength)
{
    FileFill *sFill = static_cast<FileFill *>(aContext);
    uint32_t  sWanted = sFill->mRemaining < aMaxLength ? (uint32_t)sFill->mRemaining : aMaxLength;
    uint32_t  sGot = 0;
    while (sGot < sWanted) {
        size_t   sRead = 0;
        vqp_rc_t sRc = vqpFileRead(&sFill->mFile, aTarget + sGot, sWanted - sGot, &sRead);
        if (sRc == VQP_RC_END_OF_FILE || (sRc == VQP_RC_SUCCESS && sRead == 0)) {
            break;
        }
        if (sRc != VQP_RC_SUCCESS) {
            (void)ulnError(sFill->mFnContext, ULN_EI_HY000_FILE_READ);
            return -1;
        }
        sGot += (uint32_t)sRead;
    }
    if (sGot < sWanted) {
        (void)ulnError(sFill->mFnContext, ULN_EI_HY000_FILE_READ);
        return -1;
    }
    sFill->mRemaining -= sGot;
    return (int32_t)sGot;
}

/* ---- text ---- */

// Client-set text or little-endian UTF-16 converted into the database set, one
// character at a time, while a whole character of the database set still fits.
struct TextFill {
    ulnFnContext    *mFnContext;
    const mtlModule *mSource;
    vqiConvCharSetId mSourceId;
    vqiConvCharSetId mTargetId;
    uint32_t         mTargetWidest;
    bool             mWide;
    const uint8_t   *mAt;
    const uint8_t   *mFence;
};

// A UTF-16 unit of the application (little-endian) at aAt.
uint32_t wideUnit(const uint8_t *aAt) { return (uint32_t)aAt[0] | (uint32_t)aAt[1] << 8; }
bool     isHighSurrogate(uint32_t aUnit) { return aUnit >= 0xD800 && aUnit <= 0xDBFF; }
bool     isLowSurrogate(uint32_t aUnit) { return aUnit >= 0xDC00 && aUnit <= 0xDFFF; }

int32_t fillFromText(void *aContext, uint8_t *aTarget, uint32_t aMaxLength)
{
    TextFill *sFill = static_cast<TextFill *>(aContext);
    uint32_t  sWritten = 0;
    uint32_t  sUnit = sFill->mWide ? 2 : 1;
    while ((uint32_t)(sFill->mFence - sFill->mAt) >= sUnit && aMaxLength - sWritten > sFill->mTargetWidest) {
        int32_t        sLeft = (int32_t)(sFill->mFence - sFill->mAt);
        const uint8_t *sFrom = sFill->mAt;
        uint8_t        sUnitBytes[4];
        if (sFill->mWide) {
            // The converter is handed a whole character, a surrogate pair with both its
            // units; the application's units are little-endian, the converter reads
            // big-endian.
            uint32_t sBytes = sLeft >= 4 && isHighSurrogate(wideUnit(sFill->mAt)) &&
                                      isLowSurrogate(wideUnit(sFill->mAt + 2))
                                  ? 4
                                  : 2;
            for (uint32_t i = 0; i < sBytes; i += 2) {
                sUnitBytes[i] = sFill->mAt[i + 1];
                sUnitBytes[i + 1] = sFill->mAt[i];
            }
            sFrom = sUnitBytes;
            sLeft = (int32_t)sBytes;
        }
        int32_t  sBefore = sLeft;
        uint32_t sProduced = 0;
        if (sFill->mSourceId == sFill->mTargetId) {
            uint8_t *sStep = const_cast<uint8_t *>(sFrom);
            (void)sFill->mSource->nextCharPtr(&sStep, const_cast<uint8_t *>(sFrom) + sLeft);
            sProduced = (uint32_t)(sStep - sFrom);
            memcpy(aTarget + sWritten, sFrom, sProduced);
            sLeft -= (int32_t)sProduced;
        } else {
            int32_t sRoom = (int32_t)(aMaxLength - sWritten);
            if (vqiConvConvertCharSet2(sFill->mSourceId, sFill->mTargetId, sFrom, &sLeft, aTarget + sWritten, &sRoom,
                                       0) != 0) {
                (void)ulnError(sFill->mFnContext, ULN_EI_HY000_CONVERT_CHARSET, (int32_t)sFill->mSourceId,
                               (int32_t)sFill->mTargetId, (int32_t)(sFill->mFence - sFill->mAt), (int32_t)sWritten);
                return -1;
            }
            sProduced = (aMaxLength - sWritten) - (uint32_t)sRoom;
        }
        uint32_t sConsumed = (uint32_t)(sBefore - sLeft);
        if (sConsumed == 0) {
            break;
        }
        sFill->mAt += sConsumed;
        sWritten += sProduced;
    }
    return (int32_t)sWritten;
}

// The bytes at the end of aText that only start a character: the start of a multi-byte
// character of the source set, or of UTF-16 a byte without the other of its unit and a
// high surrogate without its pair (before that byte, if any).
uint32_t cutTail(const mtlModule *aSource, const uint8_t *aText, uint32_t aSize, bool aWide)
{
    if (aWide) {
        uint32_t sOdd = aSize & 1u;
        uint32_t sWhole = aSize - sOdd;
        return sOdd + (sWhole >= 2 && isHighSurrogate(wideUnit(aText + sWhole - 2)) ? 2 : 0);
    }
    uint8_t *sAt = const_cast<uint8_t *>(aText);
    uint8_t *sFence = sAt + aSize;
    while (sAt < sFence) {
        uint8_t *sStart = sAt;
        if (aSource->nextCharPtr(&sAt, sFence) == MTL_NEXT_CHAR_CUT) {
            return (uint32_t)(sFence - sStart);
        }
    }
    return 0;
}

// The text this call sends: the start of a character the previous piece of the LOB left,
// when this piece continues where that one ended, then the buffer's data. -1 when the
// two cannot be joined (no memory).
int32_t joinCarried(ulnLob *aLob, ulnLobBuffer *aBuffer, const uint8_t **aText, uint32_t *aSize)
{
    *aText = aBuffer->mData;
    *aSize = aBuffer->mSizeOrOption;
    ulnLobCarry *sCarry = aBuffer->mPieceCarry;
    if (sCarry == nullptr) {
        return 0;
    }
    uint32_t sCount = sCarry->mCount;
    sCarry->mCount = 0;
    if (sCount == 0 || sCarry->mLocatorID != aLob->mLocatorID || sCarry->mAt != aLob->mSize ||
        sCarry->mWide != (aBuffer->mKind == ULN_LOB_BUFFER_WCHAR)) {
        return 0;
    }
    if (*aSize > UINT32_MAX - sCount) {
        return -1;
    }
    void *sJoined = aBuffer->mConvScratch1;
    if (vqpMemRealloc(&sJoined, (size_t)sCount + *aSize) != 0) {
        return -1;
    }
    aBuffer->mConvScratch1 = sJoined;
    aBuffer->mConvScratch1Size = sCount + *aSize;
    memcpy(sJoined, sCarry->mBytes, sCount);
    if (*aSize > 0) {
        memcpy(static_cast<uint8_t *>(sJoined) + sCount, *aText, *aSize);
    }
    *aText = static_cast<const uint8_t *>(sJoined);
    *aSize += sCount;
    return 0;
}

int32_t dataOutText(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnLob *aLob, bool aWide)
{
    ulnDbc *sDbc = ulnConvGetDbc(aFnContext);
    if (sDbc == nullptr) {
        return -1;
    }
    if (!isOpened(aFnContext, aLob, aWide ? "ulnLobBufferDataOutWCHAR" : "ulnLobBufferDataOutCHAR")) {
        return -1;
    }
    ulnLobBuffer *sBuffer = aLob->mBuffer;
    uint32_t      sSize = sBuffer->mSizeOrOption;
    if (ulnLobBufferEndsInsideUnit(sBuffer, sSize)) {
        // No UTF-16 unit ends there; the write refuses it before sending (ulnLobWrite.cpp),
        // and a buffer that reaches here anyway sends nothing of it.
        (void)ulnError(aFnContext, ULN_EI_HY090_STRING_LENGTH);
        return -1;
    }
    const uint8_t *sText = nullptr;
    if (joinCarried(aLob, sBuffer, &sText, &sSize) != 0) {
        (void)ulnError(aFnContext, ULN_EI_HY001_MEMORY, "ulnLobBufferDataOut");
        return -1;
    }
    if (sSize == 0) {
        return 0;
    }
    const mtlModule *sSource = aWide ? sDbc->mWcharLangModule : sDbc->mClientLangModule;
    const mtlModule *sTarget = sDbc->mDatabaseLangModule;
    // A character (or a UTF-16 unit) cut at the end of a piece is converted with the
    // next piece, whole.
    ulnLobCarry     *sCarry = sBuffer->mPieceCarry;
    uint32_t         sKept = sCarry != nullptr ? cutTail(sSource, sText, sSize, aWide) : 0;
    if (sKept > sizeof(sCarry->mBytes)) {
        sKept = 0;  // no character is that long: bytes the converter must judge now
    }
    TextFill         sFill = {aFnContext,
                              sSource,
                              mtlGetIdnCharSet(sSource),
                              mtlGetIdnCharSet(sTarget),
                              sTarget->maxPrecision(1),
                              aWide,
                              sText,
                              sText + sSize - sKept};
    // The text ends when a piece finds no character left to convert.
    if (sendPieces(aFnContext, aPtContext, aLob, fillFromText, &sFill, UINT64_MAX) != 0) {
        return -1;
    }
    if (sKept == 0) {
        return 0;
    }
    uint32_t sAt = aLob->mSize;
    if (sBuffer->mPieceMayEnd) {
        // No later piece need come: the start goes now as it is, as the end of a value
        // does, so that no byte of it is lost; a piece that continues behind it sends it
        // again whole.
        sFill.mAt = sText + sSize - sKept;
        sFill.mFence = sText + sSize;
        if (sendPieces(aFnContext, aPtContext, aLob, fillFromText, &sFill, UINT64_MAX) != 0) {
            return -1;
        }
    }
    ulnLobCarryClear(sCarry);
    memcpy(sCarry->mBytes, sText + sSize - sKept, sKept);
    sCarry->mCount = sKept;
    sCarry->mAt = sAt;
    sCarry->mSentAs = aLob->mSize - sAt;
    sCarry->mLocatorID = aLob->mLocatorID;
    sCarry->mWide = aWide;
    return 0;
}

}  // namespace

bool ulnLobBufferEndsInsideUnit(const ulnLobBuffer *aBuffer, uint32_t aSize)
{
    bool sContinued = aBuffer->mPieceCarry != nullptr && !aBuffer->mPieceMayEnd;
    return aBuffer->mKind == ULN_LOB_BUFFER_WCHAR && (aSize & 1u) != 0 && !sContinued;
}

uint32_t ulnLobBufferPieceOffset(const ulnLobBuffer *aBuffer, uint64_t aLocatorID, uint32_t aOffset)
{
    const ulnLobCarry *sCarry = aBuffer->mPieceCarry;
    bool               sText = aBuffer->mKind == ULN_LOB_BUFFER_CHAR || aBuffer->mKind == ULN_LOB_BUFFER_WCHAR;
    if (sCarry == nullptr || !sText || sCarry->mCount == 0 || sCarry->mSentAs == 0 ||
        sCarry->mLocatorID != aLocatorID || sCarry->mWide != (aBuffer->mKind == ULN_LOB_BUFFER_WCHAR) ||
        (uint64_t)sCarry->mAt + sCarry->mSentAs != aOffset) {
        return aOffset;
    }
    return sCarry->mAt;
}

int32_t ulnLobBufferDataOutBINARY(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnLob *aLob)
{
    const ulnLobBuffer *sBuffer = aLob->mBuffer;
    return sendMemory(aFnContext, aPtContext, aLob, sBuffer->mData, sBuffer->mSizeOrOption);
}

int32_t ulnLobBufferDataOutFILE(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnLob *aLob)
{
    if (!isOpened(aFnContext, aLob, "ulnLobBufferDataOutFILE")) {
        return -1;
    }
    ulnLobBuffer *sBuffer = aLob->mBuffer;
    if (sBuffer->mFileScratch != nullptr) {
        // A file that did not tell its size was read whole when it was opened.
        return sendMemory(aFnContext, aPtContext, aLob, static_cast<const uint8_t *>(sBuffer->mFileScratch),
                          sBuffer->mFileSize);
    }
    FileFill      sFill = {aFnContext, {sBuffer->mPositionOrFd}, sBuffer->mFileSize};
    // Exactly the size the file had when it was opened, which LobPutBegin announced.
    return sendPieces(aFnContext, aPtContext, aLob, fillFromFile, &sFill, sBuffer->mFileSize);
}

int32_t ulnLobBufferDataOutCHAR(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnLob *aLob)
{
    return dataOutText(aFnContext, aPtContext, aLob, false);
}

int32_t ulnLobBufferDataOutWCHAR(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnLob *aLob)
{
    return dataOutText(aFnContext, aPtContext, aLob, true);
}
