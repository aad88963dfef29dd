// Variable strings: text in a chain of pool pieces.

#include "core/vqi/vqi.h"

#include <cstddef>
#include <cstring>

// Builds text of growing length from fixed-size pool elements linked in a circular list, filling
// the last piece before taking another. A string must be initialized before use, and finalizing
// hands its elements back to the pool. Appends add behind the present text, prints replace it by
// truncating and then using the same append, and the format variants write into a scratch element
// before their text is copied into pieces. The total length is kept beside the list, so reading it
// needs no walk.
static_assert(offsetof(vqiVarStringPiece, mString) == VQI_VAR_STRING_PIECE_HEAD,
              "a piece's text begins right behind its 28-byte head");

// Characters a piece holds: its size less the head and the NUL.
static uint32_t vqiVarStringRoom(const vqiVarString *aString)
{
    return aString->mPieceSize - VQI_VAR_STRING_PIECE_HEAD - 1;
}

static void vqiVarStringListInit(vqlListNode *aHead)
{
    // An empty list is a head linked to itself, so linking and unlinking need no null checks.
    aHead->mPrev = aHead;
    aHead->mNext = aHead;
    aHead->mData = nullptr;
}

static vqiVarStringPiece *vqiVarStringPieceOf(vqlListNode *aNode)
{
    return static_cast<vqiVarStringPiece *>(aNode->mData);
}

static void vqiVarStringUnlink(vqlListNode *aNode)
{
    aNode->mPrev->mNext = aNode->mNext;
    aNode->mNext->mPrev = aNode->mPrev;
}

// Returns the pieces behind aKeep (the head: all of them) to the pool.
static void vqiVarStringFreeAfter(vqiVarString *aString, vqlListNode *aKeep)
{
    vqlListNode *sHead = &aString->mPieceList;
    while (aKeep->mNext != sHead) {
        vqlListNode *sNode = aKeep->mNext;
        // The link lies inside the piece, so it must leave the list before the piece goes back to
        // the pool.
        vqiVarStringUnlink(sNode);
        vqlMemPoolFree(aString->mPieceMemPool, vqiVarStringPieceOf(sNode));
    }
}

int32_t vqiVarStringInitialize(vqiVarString *aString, vqlMemPool *aPool, uint32_t aPieceSize)
{
    // A piece must have room for at least one character, and the pool must hand out
    // elements as large as a piece.
    if (aString == nullptr || aPool == nullptr || aPieceSize <= VQI_VAR_STRING_PIECE_HEAD + 1 ||
        aPool->mElementSize < aPieceSize) {
        return -1;
    }
    aString->mPieceMemPool = aPool;
    aString->mBuffer = nullptr;
    vqiVarStringListInit(&aString->mPieceList);
    aString->mPieceSize = aPieceSize;
    aString->mLength = 0;
    return 0;
}

int32_t vqiVarStringFinalize(vqiVarString *aString)
{
    vqiVarStringFreeAfter(aString, &aString->mPieceList);
    // The scratch element came from the same pool as the pieces but is not in their list, so it is
    // returned separately.
    if (aString->mBuffer != nullptr) {
        vqlMemPoolFree(aString->mPieceMemPool, aString->mBuffer);
        aString->mBuffer = nullptr;
    }
    aString->mLength = 0;
    return 0;
}

uint32_t vqiVarStringGetLength(vqiVarString *aString)
{
    return aString->mLength;
}

int32_t vqiVarStringTruncate(vqiVarString *aString, uint32_t aKeepFirstPiece)
{
    vqlListNode *sHead = &aString->mPieceList;
    // Only the low byte of the flag counts: 0x100 reads as zero and frees every piece. Keeping the
    // first piece spares the next append a pool allocation.
    if ((aKeepFirstPiece & 0xFF) != 0 && sHead->mNext != sHead) {
        vqiVarStringFreeAfter(aString, sHead->mNext);
        vqiVarStringPiece *sFirst = vqiVarStringPieceOf(sHead->mNext);
        sFirst->mLength = 0;
        sFirst->mString[0] = '\0';
    } else {
        vqiVarStringFreeAfter(aString, sHead);
    }
    aString->mLength = 0;
    return 0;
}

// Spreads the text over as many pieces as it needs. With a piece size of 32 the room is 32 - 28 -
// 1 = 3 characters, so appending 8 to a last piece that holds 2 takes 1, 3, 3 and 1. When the pool
// fails midway, the part already copied stays and mLength counts it.
int32_t vqiVarStringAppendLength(vqiVarString *aString, const char *aText, uint32_t aCount)
{
    vqlListNode *sHead = &aString->mPieceList;
    vqlListNode *sNode = sHead->mPrev;   // the last piece, or the head when there is none
    uint32_t sRoom = vqiVarStringRoom(aString);
    while (aCount > 0) {
        if (sNode == sHead) {
            void *sElement = nullptr;
            if (vqlMemPoolAlloc(aString->mPieceMemPool, &sElement) != VQP_RC_SUCCESS) {
                return -1;
            }
            vqiVarStringPiece *sNew = static_cast<vqiVarStringPiece *>(sElement);
            sNew->mLength = 0;
            sNew->mString[0] = '\0';
            sNode = &sNew->mPieceListNode;
            sNode->mData = sNew;
            // Links the new piece in as the last one. In an empty list mPrev of the head is the
            // head itself, so the same steps also set the first piece.
            sNode->mPrev = sHead->mPrev;
            sNode->mNext = sHead;
            sHead->mPrev->mNext = sNode;
            sHead->mPrev = sNode;
        }
        vqiVarStringPiece *sPiece = vqiVarStringPieceOf(sNode);
        // A full last piece gives 0 here; the round copies nothing and moves on to the head, where
        // a new piece is taken.
        uint32_t sTake = sRoom - sPiece->mLength;
        if (sTake > aCount) {
            sTake = aCount;
        }
        std::memcpy(sPiece->mString + sPiece->mLength, aText, sTake);
        sPiece->mLength += sTake;
        sPiece->mString[sPiece->mLength] = '\0';
        aString->mLength += sTake;
        aText += sTake;
        aCount -= sTake;
        sNode = sNode->mNext;
    }
    return 0;
}

int32_t vqiVarStringAppend(vqiVarString *aString, const char *aText)
{
    return vqiVarStringAppendLength(aString, aText, (uint32_t)vqpCStrLen(aText, UINT32_MAX));
}

// The old text is gone before the new one is copied, so aText must not point into this string's
// own pieces, and a failed append does not bring the old text back.
int32_t vqiVarStringPrintLength(vqiVarString *aString, const char *aText, uint32_t aCount)
{
    (void)vqiVarStringTruncate(aString, 1);
    return vqiVarStringAppendLength(aString, aText, aCount);
}

int32_t vqiVarStringPrint(vqiVarString *aString, const char *aText)
{
    (void)vqiVarStringTruncate(aString, 1);
    return vqiVarStringAppend(aString, aText);
}

// Formats into the scratch piece: its length, or -1 when it failed or did not fit.
static int64_t vqiVarStringFormat(vqiVarString *aString, const char *aFormat, va_list aArgs)
{
    // The scratch element is taken on the first formatted call and kept for later ones until the
    // string is finalized.
    if (aString->mBuffer == nullptr) {
        void *sElement = nullptr;
        if (vqlMemPoolAlloc(aString->mPieceMemPool, &sElement) != VQP_RC_SUCCESS) {
            return -1;
        }
        aString->mBuffer = static_cast<char *>(sElement);
    }
    int64_t sLength = 0;
    // The limit is the whole piece size, as the scratch text has no head before it; the result can
    // therefore be longer than one piece's room and is split by the append.
    if (vqpVsnprintfSize(aString->mBuffer, aString->mPieceSize, &sLength, aFormat, aArgs) != VQP_RC_SUCCESS) {
        return -1;
    }
    return sLength;
}

int32_t vqiVarStringAppendFormatV(vqiVarString *aString, const char *aFormat, va_list aArgs)
{
    int64_t sLength = vqiVarStringFormat(aString, aFormat, aArgs);
    if (sLength < 0) {
        return -1;
    }
    return vqiVarStringAppendLength(aString, aString->mBuffer, (uint32_t)sLength);
}

int32_t vqiVarStringAppendFormat(vqiVarString *aString, const char *aFormat, ...)
{
    va_list sArgs;
    va_start(sArgs, aFormat);
    int32_t sRc = vqiVarStringAppendFormatV(aString, aFormat, sArgs);
    va_end(sArgs);
    return sRc;
}

// The text is replaced only once the formatting succeeded, so a failure keeps it.
int32_t vqiVarStringPrintFormatV(vqiVarString *aString, const char *aFormat, va_list aArgs)
{
    int64_t sLength = vqiVarStringFormat(aString, aFormat, aArgs);
    if (sLength < 0) {
        return -1;
    }
    (void)vqiVarStringTruncate(aString, 1);
    return vqiVarStringAppendLength(aString, aString->mBuffer, (uint32_t)sLength);
}

int32_t vqiVarStringPrintFormat(vqiVarString *aString, const char *aFormat, ...)
{
    va_list sArgs;
    va_start(sArgs, aFormat);
    int32_t sRc = vqiVarStringPrintFormatV(aString, aFormat, sArgs);
    va_end(sArgs);
    return sRc;
}
