// LOB buffers: set-up, the memory and FILE kinds' preparation and finalisation, and the
// data-in operations that take the pieces of a LOB read into application memory or a
// file (hexadecimal dumps of binary data, character-set conversion of character data).
#include "ul/uln/ulnLobBuffer.h"

#include <cstring>

#include "core/vqi/vqi.h"
#include "core/vqp/vqp.h"
#include "mt/mtcl/mtl.h"
#include "ul/uln/ulnCharSet.h"
#include "ul/uln/ulnConv.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnLob.h"
#include "ul/uln/ulnObject.h"
#include "ul/uln/ulnTypes.h"

namespace {

// Largest piece a file write takes in one call.
const uint32_t kMaxFileWrite = 2147483647u;

// The LOB whose read is running and its buffer.
ulnLob *runningLob(ulnFnContext *aFnContext) { return static_cast<ulnLob *>(aFnContext->mArgs); }

void freeConversionScratch(ulnLobBuffer *aBuffer)
{
    vqpMemFree(aBuffer->mConvScratch1);
    vqpMemFree(aBuffer->mConvScratch2);
    aBuffer->mConvScratch1 = nullptr;
    aBuffer->mConvScratch1Size = 0;
    aBuffer->mConvScratch2 = nullptr;
    aBuffer->mConvPending = nullptr;
    aBuffer->mConvPendingLength = 0;
    aBuffer->mCarriedCount = 0;
}

// Closes a file Prepare opened and must give up again; a failed close adds its own record.
void closeAfterFailure(ulnFnContext *aFnContext, ulnLobBuffer *aBuffer, const char *aName)
{
    vqpFile sFile = {aBuffer->mPositionOrFd};
    if (vqpFileClose(&sFile) != VQP_RC_SUCCESS) {
        (void)ulnErrorExtended(aFnContext, -2, -2, ULN_EI_HY000_FILE_CLOSE, aName);
        return;
    }
    aBuffer->mPositionOrFd = -1;
    aBuffer->mFileSize = 0;
}

/* ---- character data ---- */

// The conversion of a character LOB's pieces into client-set text or UTF-16: one
// character at a time, so that a character cut at the end of a piece waits for the
// next piece, and one cut at the end of the application's memory is kept as overflow.
class TextDataIn {
public:
    TextDataIn(ulnFnContext *aFnContext, ulnLob *aLob, const mtlModule *aSource, const mtlModule *aTarget,
               bool aWide)
        : mFnContext(aFnContext), mLob(aLob), mBuffer(aLob->mBuffer), mSource(aSource), mTarget(aTarget),
          mWide(aWide), mSourceId(mtlGetIdnCharSet(aSource)), mTargetId(mtlGetIdnCharSet(aTarget))
    {
    }

    int32_t run(uint32_t aPieceLength, const uint8_t *aPiece)
    {
        mLob->mSizeExpected = mLob->mSizeExpected > aPieceLength ? mLob->mSizeExpected - aPieceLength : 0;
        const uint8_t *sSource = aPiece;
        uint32_t       sLength = aPieceLength;
        if (mBuffer->mCarriedCount > 0) {
            // The start of a character cut at the end of the previous piece goes first.
            uint32_t sCarried = (uint32_t)mBuffer->mCarriedCount;
            uint64_t sWhole = (uint64_t)sCarried + aPieceLength;
            if (sWhole > UINT32_MAX - 1 || ensureScratch((uint32_t)sWhole) != 0) {
                return ulnError(mFnContext, ULN_EI_HY001_MEMORY, "ulnLobBufferDataIn");
            }
            uint8_t *sJoined = static_cast<uint8_t *>(mBuffer->mConvScratch1);
            memcpy(sJoined, mBuffer->mCarried, sCarried);
            if (aPieceLength > 0) {
                memcpy(sJoined + sCarried, aPiece, aPieceLength);
            }
            mBuffer->mCarriedCount = 0;
            sSource = sJoined;
            sLength = (uint32_t)sWhole;
        }
        mFence = sSource + sLength;
        int32_t sRc = convert(sSource);
        mLob->mSizeRetrieved += mConsumed;
        mBuffer->mSourceConsumed += mConsumed;
        mBuffer->mPositionOrFd += (int32_t)mWritten;
        mBuffer->mWritten += mWritten;
        mBuffer->mConvertedTotal += mWritten + mOverflow;
        return sRc;
    }

private:
    int32_t ensureScratch(uint32_t aSize)
    {
        if (mBuffer->mConvScratch1Size >= aSize) {
            return 0;
        }
        void *sArea = mBuffer->mConvScratch1;
        if (vqpMemRealloc(&sArea, aSize == 0 ? 1 : aSize) != 0) {
            return -1;
        }
        mBuffer->mConvScratch1 = sArea;
        mBuffer->mConvScratch1Size = aSize;
        return 0;
    }

    uint32_t room() const
    {
        uint32_t sSize = mBuffer->mSizeOrOption;
        uint32_t sAt = (uint32_t)mBuffer->mPositionOrFd + mWritten;
        return sSize > sAt ? sSize - sAt : 0;
    }

    // True when the bytes from aAt to the fence are only the start of a character.
    bool isCut(const uint8_t *aAt) const
    {
        uint8_t *sStep = const_cast<uint8_t *>(aAt);
        return mSource->nextCharPtr(&sStep, const_cast<uint8_t *>(mFence)) == MTL_NEXT_CHAR_CUT;
    }

    // Converts the character at aAt into aTarget (aRoom bytes); the bytes produced, or -1
    // with the diagnostic (aTargetIndex names the target position, -1 in the scratch).
    int32_t convertOne(const uint8_t *aAt, uint32_t *aUsed, uint8_t *aTarget, uint32_t aRoom, int32_t aTargetIndex)
    {
        int32_t sLeft = (int32_t)(mFence - aAt);
        if (mSourceId == mTargetId) {
            // One set on both sides: the character's bytes as they are.
            uint8_t *sStep = const_cast<uint8_t *>(aAt);
            (void)mSource->nextCharPtr(&sStep, const_cast<uint8_t *>(mFence));
            uint32_t sSize = (uint32_t)(sStep - aAt);
            if (sSize > aRoom) {
                return failed(sLeft, aTargetIndex);
            }
            memcpy(aTarget, aAt, sSize);
            *aUsed = sSize;
            return wide(aTarget, (int32_t)sSize);
        }
        int32_t sRoom = (int32_t)aRoom;
        if (vqiConvConvertCharSet2(mSourceId, mTargetId, aAt, &sLeft, aTarget, &sRoom, 0) != 0) {
            return failed((int32_t)(mFence - aAt), aTargetIndex);
        }
        *aUsed = (uint32_t)((mFence - aAt) - sLeft);
        return wide(aTarget, (int32_t)aRoom - sRoom);
    }

    int32_t wide(uint8_t *aTarget, int32_t aProduced) const
    {
        if (mWide) {
            // The converter writes big-endian units; the application reads little-endian.
            ulnConvEndian_ADJUST(aTarget, aProduced);
        }
        return aProduced;
    }

    int32_t failed(int32_t aSourceLeft, int32_t aTargetIndex)
    {
        return ulnError(mFnContext, ULN_EI_HY000_CONVERT_CHARSET, (int32_t)mSourceId, (int32_t)mTargetId, aSourceLeft,
                        aTargetIndex);
    }

    int32_t convert(const uint8_t *aSource)
    {
        if (room() == 0) {
            return 0;
        }
        uint32_t       sSourceWidest = mSource->maxPrecision(1);
        uint32_t       sTargetWidest = mWide ? 2 : mTarget->maxPrecision(1);
        const uint8_t *sAt = aSource;
        while (sAt < mFence) {
            uint32_t sLeft = (uint32_t)(mFence - sAt);
            if (isCut(sAt)) {
                // A character cut at the end of the data: its rest comes with the next piece
                // or, when nothing more is expected, with the next read.
                if (mLob->mSizeExpected > 0 && sLeft <= sizeof(mBuffer->mCarried)) {
                    keepCarried(sAt, sLeft);
                }
                return 0;
            }
            uint32_t sRoom = room();
            uint32_t sUsed = 0;
            uint8_t *sTarget = mBuffer->mData + mBuffer->mPositionOrFd + mWritten;
            if (sRoom >= sTargetWidest) {
                int32_t sProduced = convertOne(sAt, &sUsed, sTarget, sRoom,
                                               mBuffer->mPositionOrFd + (int32_t)mWritten);
                if (sProduced < 0) {
                    return -1;
                }
                mWritten += (uint32_t)sProduced;
            } else if (mWide || sRoom == 0) {
                return 0;
            } else {
                // Less room than the widest character: convert into the scratch area and
                // keep what does not fit as overflow.
                uint8_t sScratch[8];
                int32_t sProduced = convertOne(sAt, &sUsed, sScratch, sizeof(sScratch), -1);
                if (sProduced < 0) {
                    return -1;
                }
                uint32_t sFits = (uint32_t)sProduced < sRoom ? (uint32_t)sProduced : sRoom;
                memcpy(sTarget, sScratch, sFits);
                mWritten += sFits;
                mOverflow = (uint32_t)sProduced - sFits;
                mBuffer->mOverflowCount = mOverflow;
                memcpy(mBuffer->mOverflow, sScratch + sFits, mOverflow);
                mConsumed += sUsed;
                if (mOverflow > 0 || sUsed == 0) {
                    return 0;
                }
                sAt += sUsed;
                continue;
            }
            if (sUsed == 0) {
                return 0;
            }
            mConsumed += sUsed;
            sAt += sUsed;
            sLeft = (uint32_t)(mFence - sAt);
            if (sLeft > 0 && sLeft < sSourceWidest && mLob->mSizeExpected > 0) {
                keepCarried(sAt, sLeft);
                return 0;
            }
            if (room() == 0) {
                return 0;
            }
        }
        return 0;
    }

    void keepCarried(const uint8_t *aAt, uint32_t aLength)
    {
        memcpy(mBuffer->mCarried, aAt, aLength);
        mBuffer->mCarriedCount = (int32_t)aLength;
    }

    ulnFnContext    *mFnContext;
    ulnLob          *mLob;
    ulnLobBuffer    *mBuffer;
    const mtlModule *mSource;
    const mtlModule *mTarget;
    bool             mWide;
    vqiConvCharSetId mSourceId;
    vqiConvCharSetId mTargetId;
    const uint8_t   *mFence = nullptr;
    uint32_t         mConsumed = 0;
    uint32_t         mWritten = 0;
    uint32_t         mOverflow = 0;
};

int32_t dataInText(uint32_t aPieceLength, const uint8_t *aPiece, ulnFnContext *aFnContext, bool aWide)
{
    ulnDbc *sDbc = ulnConvGetDbc(aFnContext);
    if (sDbc == nullptr) {
        return -1;
    }
    ulnLob          *sLob = runningLob(aFnContext);
    const mtlModule *sTarget = aWide ? sDbc->mWcharLangModule : sDbc->mClientLangModule;
    TextDataIn       sIn(aFnContext, sLob, sDbc->mDatabaseLangModule, sTarget, aWide);
    return sIn.run(aPieceLength, aPiece);
}

// The hexadecimal dumps: aUnit bytes per digit, two digits per LOB byte.
int32_t dataInDump(uint32_t aPieceLength, const uint8_t *aPiece, ulnFnContext *aFnContext, uint32_t aUnit)
{
    ulnLob       *sLob = runningLob(aFnContext);
    ulnLobBuffer *sBuffer = sLob->mBuffer;
    uint64_t      sUsed = (uint64_t)2 * aUnit * sLob->mSizeRetrieved;
    uint64_t      sRoomBytes = sBuffer->mSizeOrOption > sUsed ? sBuffer->mSizeOrOption - sUsed : 0;
    uint64_t      sRoom = sRoomBytes / aUnit;  // in digits
    if (sRoom == 0) {
        return 0;
    }
    uint64_t sCount = aPieceLength;
    if (sRoom < 2 * sCount + 1) {
        sCount = (sRoom - 1) / 2;
    }
    uint8_t *sTarget = sBuffer->mData + sUsed;
    if (aUnit == 1) {
        (void)ulnConvDumpAsChar(sTarget, (uint32_t)sRoom, aPiece, (uint32_t)sCount);
    } else {
        (void)ulnConvDumpAsWChar(sTarget, (uint32_t)(sRoom * 2), aPiece, (uint32_t)sCount);
    }
    sLob->mSizeRetrieved += (uint32_t)sCount;
    return 0;
}

}  // namespace

int32_t ulnLobBufferInitialize(ulnLobBuffer *aBuffer, ulnDbc *aDbc, uint32_t aLobType, uint32_t aCTYPE,
                               uint8_t *aData, uint32_t aSizeOrOption)
{
    if (aLobType != ULN_LOB_TYPE_BINARY && aLobType != ULN_LOB_TYPE_CHARACTER) {
        return -1;
    }
    uint32_t sKind = 0;
    switch (aCTYPE) {
    case ULN_CTYPE_BINARY: sKind = ULN_LOB_BUFFER_BINARY; break;
    case ULN_CTYPE_FILE: sKind = ULN_LOB_BUFFER_FILE; break;
    case ULN_CTYPE_WCHAR: sKind = ULN_LOB_BUFFER_WCHAR; break;
    case ULN_CTYPE_CHAR:
        // One module on both sides: the text needs no conversion.
        sKind = aLobType == ULN_LOB_TYPE_CHARACTER && aDbc != nullptr &&
                        aDbc->mDatabaseLangModule == aDbc->mClientLangModule
                    ? ULN_LOB_BUFFER_BINARY
                    : ULN_LOB_BUFFER_CHAR;
        break;
    default: return -1;
    }
    *aBuffer = ulnLobBuffer{};
    aBuffer->mKind = sKind;
    aBuffer->mReserved = nullptr;
    aBuffer->mOp = &gUlnLobBufferOp[aLobType * 5 + sKind];
    (void)aBuffer->mOp->mInitialize(aBuffer, aData, aSizeOrOption);
    return 0;
}

/* ---- memory kinds ---- */

int32_t ulnLobBufferInitializeMEMORY(ulnLobBuffer *aBuffer, uint8_t *aData, uint32_t aSize)
{
    aBuffer->mData = aData;
    aBuffer->mSizeOrOption = aData != nullptr ? aSize : 0;
    aBuffer->mPositionOrFd = 0;
    return 0;
}

int32_t ulnLobBufferPrepareMEMORY(ulnFnContext *aFnContext, ulnLobBuffer *aBuffer)
{
    (void)aFnContext;
    (void)aBuffer;
    return 0;
}

int32_t ulnLobBufferFinalizeMEMORY(ulnFnContext *aFnContext, ulnLobBuffer *aBuffer)
{
    (void)aFnContext;
    freeConversionScratch(aBuffer);
    return 0;
}

uint32_t ulnLobBufferGetSizeMEMORY(ulnLobBuffer *aBuffer) { return aBuffer->mSizeOrOption; }

int32_t ulnLobBufferDataInBINARY(void *aUnused, uint32_t aPieceOffset, uint32_t aPieceLength, const uint8_t *aPiece,
                                 ulnFnContext *aFnContext)
{
    (void)aUnused;
    (void)aPieceOffset;
    ulnLob       *sLob = runningLob(aFnContext);
    ulnLobBuffer *sBuffer = sLob->mBuffer;
    uint32_t      sRoom = sBuffer->mSizeOrOption > sLob->mSizeRetrieved ? sBuffer->mSizeOrOption - sLob->mSizeRetrieved
                                                                         : 0;
    uint32_t      sCount = aPieceLength < sRoom ? aPieceLength : sRoom;
    if (sCount > 0) {
        memcpy(sBuffer->mData + sLob->mSizeRetrieved, aPiece, sCount);
    }
    sLob->mSizeRetrieved += sCount;
    sBuffer->mPositionOrFd = (int32_t)sLob->mSizeRetrieved;
    return 0;
}

int32_t ulnLobBufferDataInDumpAsCHAR(void *aUnused, uint32_t aPieceOffset, uint32_t aPieceLength,
                                     const uint8_t *aPiece, ulnFnContext *aFnContext)
{
    (void)aUnused;
    (void)aPieceOffset;
    return dataInDump(aPieceLength, aPiece, aFnContext, 1);
}

int32_t ulnLobBufferDataInDumpAsWCHAR(void *aUnused, uint32_t aPieceOffset, uint32_t aPieceLength,
                                      const uint8_t *aPiece, ulnFnContext *aFnContext)
{
    (void)aUnused;
    (void)aPieceOffset;
    return dataInDump(aPieceLength, aPiece, aFnContext, 2);
}

int32_t ulnLobBufferDataInCHAR(void *aUnused, uint32_t aPieceOffset, uint32_t aPieceLength, const uint8_t *aPiece,
                               ulnFnContext *aFnContext)
{
    (void)aUnused;
    (void)aPieceOffset;
    return dataInText(aPieceLength, aPiece, aFnContext, false);
}

int32_t ulnLobBufferDataInWCHAR(void *aUnused, uint32_t aPieceOffset, uint32_t aPieceLength, const uint8_t *aPiece,
                                ulnFnContext *aFnContext)
{
    (void)aUnused;
    (void)aPieceOffset;
    return dataInText(aPieceLength, aPiece, aFnContext, true);
}

/* ---- FILE ---- */

int32_t ulnLobBufferInitializeFILE(ulnLobBuffer *aBuffer, uint8_t *aFileName, uint32_t aOption)
{
    aBuffer->mData = aFileName;
    aBuffer->mSizeOrOption = aOption;
    aBuffer->mPositionOrFd = -1;
    aBuffer->mFileSize = 0;
    aBuffer->mFileScratch = nullptr;
    return 0;
}

namespace {

// First size of the scratch that takes a file whose size its status does not tell.
const size_t kSizelessFileFirstScratch = 65536;

// A regular file whose status says 0 bytes may still hold data (the files of /proc and
// /sys are made as they are read): it is read to its end into the buffer's file scratch,
// and that is the value sent. 0, or -1 with the diagnostic.
int32_t readSizelessFile(ulnFnContext *aFnContext, ulnLobBuffer *aBuffer, const char *aName)
{
    vqpFile sFile = {aBuffer->mPositionOrFd};
    size_t  sSize = 0;
    size_t  sCapacity = 0;
    void   *sScratch = nullptr;
    for (;;) {
        if (sSize == sCapacity) {
            size_t sNext = sCapacity == 0 ? kSizelessFileFirstScratch : sCapacity * 2;
            if (sCapacity > UINT32_MAX) {
                vqpMemFree(sScratch);
                return ulnErrorExtended(aFnContext, -2, -2, ULN_EI_HY000_FILE_TOO_BIG, aName);
            }
            if (vqpMemRealloc(&sScratch, sNext) != 0) {
                vqpMemFree(sScratch);
                return ulnErrorExtended(aFnContext, -2, -2, ULN_EI_HY001_MEMORY, "ulnLobBufferPrepareFILE");
            }
            sCapacity = sNext;
        }
        size_t   sRead = 0;
        vqp_rc_t sRc = vqpFileRead(&sFile, static_cast<uint8_t *>(sScratch) + sSize, sCapacity - sSize, &sRead);
        if (sRc == VQP_RC_END_OF_FILE || (sRc == VQP_RC_SUCCESS && sRead == 0)) {
            break;
        }
        if (sRc != VQP_RC_SUCCESS) {
            vqpMemFree(sScratch);
            return ulnErrorExtended(aFnContext, -2, -2, ULN_EI_HY000_FILE_READ);
        }
        sSize += sRead;
    }
    if (sSize > UINT32_MAX) {
        vqpMemFree(sScratch);
        return ulnErrorExtended(aFnContext, -2, -2, ULN_EI_HY000_FILE_TOO_BIG, aName);
    }
    aBuffer->mFileScratch = sScratch;
    aBuffer->mFileSize = (uint32_t)sSize;
    return 0;
}

// Only a regular file tells its size; a device or a FIFO has none to announce (and
// opening a FIFO for reading waits for a writer that may never come), so it is refused
// before it is opened.
bool isRegularAtPath(const char *aName)
{
    vqpFileStatInfo sInfo;
    return vqpFileStatAtPath(aName, &sInfo, VQP_TRUE) != VQP_RC_SUCCESS || sInfo.mType == VQP_FILE_TYPE_REGULAR;
}

}  // namespace

int32_t ulnLobBufferPrepareFILE(ulnFnContext *aFnContext, ulnLobBuffer *aBuffer)
{
    const char *sName = reinterpret_cast<const char *>(aBuffer->mData);
    int32_t     sHow = 0;
    switch (aBuffer->mSizeOrOption) {
    case ULN_LOB_FILE_CREATE: sHow = VQP_FILE_CREATE_NEW; break;
    case ULN_LOB_FILE_OVERWRITE: sHow = VQP_FILE_CREATE_TRUNCATE; break;
    case ULN_LOB_FILE_APPEND: sHow = VQP_FILE_APPEND; break;
    case ULN_LOB_FILE_READ: sHow = VQP_FILE_READ; break;
    default: return ulnErrorExtended(aFnContext, -2, -2, ULN_EI_HY000_FILE_OPTION, (int32_t)aBuffer->mSizeOrOption);
    }
    if (sName == nullptr) {
        return ulnErrorExtended(aFnContext, -2, -2, ULN_EI_HY000_FILE_OPEN, "");
    }
    if (sHow == VQP_FILE_READ && !isRegularAtPath(sName)) {
        return ulnErrorExtended(aFnContext, -2, -2, ULN_EI_HY000_FILE_SIZE, sName);
    }
    vqpFile  sFile = VQP_FILE_INITIALIZER;
    vqp_rc_t sRc = vqpFileOpen(&sFile, sName, sHow, 0600);
    if (sRc != VQP_RC_SUCCESS) {
        // Only a file that is there already is reported as such; any other failure
        // (a missing directory, no permission) is a failed open.
        uint32_t sCode = sHow == VQP_FILE_CREATE_NEW && sRc == EEXIST ? ULN_EI_HY000_FILE_EXISTS
                                                                      : ULN_EI_HY000_FILE_OPEN;
        return ulnErrorExtended(aFnContext, -2, -2, sCode, sName);
    }
    aBuffer->mPositionOrFd = sFile.mHandle;
    aBuffer->mFileSize = 0;
    if (sHow != VQP_FILE_READ) {
        return 0;
    }
    vqpFileStatInfo sInfo;
    if (vqpFileStat(&sFile, &sInfo) != VQP_RC_SUCCESS || sInfo.mType != VQP_FILE_TYPE_REGULAR) {
        (void)ulnErrorExtended(aFnContext, -2, -2, ULN_EI_HY000_FILE_SIZE, sName);
    } else if (sInfo.mFileSize > UINT32_MAX) {
        (void)ulnErrorExtended(aFnContext, -2, -2, ULN_EI_HY000_FILE_TOO_BIG, sName);
    } else if (aBuffer->mFileScratch != nullptr) {
        (void)ulnErrorExtended(aFnContext, -2, -2, ULN_EI_HY013_MEMORY, "ulnLobBufferPrepareFILE");
    } else if (sInfo.mFileSize > 0 || readSizelessFile(aFnContext, aBuffer, sName) == 0) {
        if (sInfo.mFileSize > 0) {
            aBuffer->mFileSize = (uint32_t)sInfo.mFileSize;
        }
        return 0;
    }
    closeAfterFailure(aFnContext, aBuffer, sName);
    return -1;
}

int32_t ulnLobBufferDataInFILE(void *aUnused, uint32_t aPieceOffset, uint32_t aPieceLength, const uint8_t *aPiece,
                               ulnFnContext *aFnContext)
{
    (void)aUnused;
    (void)aPieceOffset;
    ulnLob       *sLob = runningLob(aFnContext);
    ulnLobBuffer *sBuffer = sLob->mBuffer;
    if (sBuffer->mPositionOrFd == -1) {
        return ulnError(aFnContext, ULN_EI_HY013_MEMORY, "ulnLobBufferFileFinalize");
    }
    vqpFile sFile = {sBuffer->mPositionOrFd};
    if (aPieceLength > kMaxFileWrite ||
        (aPieceLength > 0 && vqpFileWrite(&sFile, aPiece, aPieceLength) != VQP_RC_SUCCESS)) {
        return ulnError(aFnContext, ULN_EI_HY000_FILE_WRITE);
    }
    sLob->mSizeRetrieved += aPieceLength;
    return 0;
}

int32_t ulnLobBufferFinalizeFILE(ulnFnContext *aFnContext, ulnLobBuffer *aBuffer)
{
    vqpMemFree(aBuffer->mFileScratch);
    aBuffer->mFileScratch = nullptr;
    aBuffer->mFileSize = 0;
    if (aBuffer->mPositionOrFd == -1) {
        return ulnError(aFnContext, ULN_EI_HY013_MEMORY, "ulnLobBufferFileFinalize");
    }
    vqpFile sFile = {aBuffer->mPositionOrFd};
    if (vqpFileClose(&sFile) != VQP_RC_SUCCESS) {
        return ulnError(aFnContext, ULN_EI_HY000_FILE_CLOSE, reinterpret_cast<const char *>(aBuffer->mData));
    }
    aBuffer->mPositionOrFd = -1;
    freeConversionScratch(aBuffer);
    return 0;
}

uint32_t ulnLobBufferGetSizeFILE(ulnLobBuffer *aBuffer) { return aBuffer->mFileSize; }
