// Character-set conversion of SQL text and data: whole texts through the buffer
// converter, caller's buffers and N-literal texts one character at a time.

#include "ul/uln/ulnCharSet.h"

#include <cstring>

#include "core/vqi/vqi.h"
#include "core/vqp/vqp.h"
#include "ul/uln/uln.h"
#include "ul/uln/ulnTraceLog.h"

namespace {

// Converts text between the character sets of two mtl modules, keeping source, result and lengths
// in a ulnCharSet record. ulnCharSetConvert and ulnCharSetConvertUseBuffer both start in
// ulnCharSetBegin, which stores the source and resolves the modules; they then swap a host-order
// UTF-16 source, convert, and swap the result if wanted. The first allocates its output, the
// second fills the caller's buffer and reports through the length fields.
// ulnCharSetConvertNLiteral tracks quotes through SQL text and copies the inside of N'...'
// unconverted. A record is initialized once, may serve several conversions, and is finalized at
// the end.
bool ulnCharSetIsUtf16(const mtlModule *aModule) { return aModule->mId == ULN_CHARSET_UTF16_ID; }

// Two modules of one conversion set need no conversion (the converter takes no such pair).
bool ulnCharSetIsSame(const mtlModule *aSrc, const mtlModule *aDest)
{
    // Distinct modules can share one conversion id, so the ids are compared too; callers then copy
    // or reuse the bytes without the converter.
    return aSrc == aDest || mtlGetIdnCharSet(aSrc) == mtlGetIdnCharSet(aDest);
}

// Both bytes of a pair are read before either is written, so aDest may equal aSrc, which the swaps
// after a conversion rely on. 41 00 42 00 becomes 00 41 00 42.
void ulnCharSetSwap(uint8_t *aDest, const uint8_t *aSrc, int32_t aLength)
{
    for (int32_t i = 0; i + 1 < aLength; i += 2) {
        uint8_t sFirst = aSrc[i];
        aDest[i] = aSrc[i + 1];
        aDest[i + 1] = sFirst;
    }
    if (aLength % 2 != 0) {
        aDest[aLength - 1] = aSrc[aLength - 1];
    }
}

void ulnCharSetFreeConverted(ulnCharSet *aCharSet)
{
    vqpMemFree(aCharSet->mConvertedText);
    aCharSet->mConvertedText = nullptr;
}

// Sets up the record and finds the modules: 1 when there is nothing to convert, 0 to
// go on, -1 on failure.
int32_t ulnCharSetBegin(ulnCharSet *aCharSet, ulnFnContext *aFnContext, void *aObject, const mtlModule **aSrcCharSet,
                        const mtlModule **aDestCharSet, const void *aSrc, int32_t aSrcLen)
{
    ulnDbc *sDbc = getDbcFromObj(aFnContext != nullptr ? aFnContext->mHandle.mVoid : aObject);
    if (sDbc == nullptr) {
        if (aFnContext != nullptr) {
            ulnSetReturnCode(aFnContext, SQL_INVALID_HANDLE);
        }
        return -1;
    }
    aCharSet->mSrc = const_cast<uint8_t *>(static_cast<const uint8_t *>(aSrc));
    aCharSet->mSrcLen = aSrcLen;
    aCharSet->mConvertedLen = aSrcLen;
    // Ends the life of a pointer taken earlier from ulnCharSetGetConvertedText on this record, so
    // the new source must not be that old result.
    ulnCharSetFreeConverted(aCharSet);
    if (*aSrcCharSet == nullptr) {
        *aSrcCharSet = sDbc->mClientLangModule;
    }
    if (*aDestCharSet == nullptr) {
        *aDestCharSet = sDbc->mClientLangModule;
    }
    if (*aSrcCharSet == nullptr || *aDestCharSet == nullptr) {
        return 1;
    }
    // A null source is refused even with length 0, and without a diagnostic.
    return aSrc == nullptr ? -1 : 0;
}

int32_t ulnCharSetMemoryError(ulnFnContext *aFnContext, const char *aWhere)
{
    if (aFnContext != nullptr) {
        ulnError(aFnContext, ULN_EI_HY001_MEMORY, aWhere);
    }
    return -1;
}

int32_t ulnCharSetSwapSource(ulnCharSet *aCharSet, ulnFnContext *aFnContext, const mtlModule *aSrcCharSet,
                             int32_t aOption)
{
    // The swap goes into a copy because the source belongs to the caller.
    // ulnCharSetConvWcharEndian repoints mSrc to that copy, so later steps must read
    // aCharSet->mSrc and not their aSrc argument.
    if ((aOption & ULN_CHARSET_SRC_HOST_ORDER) != 0 && ulnCharSetIsUtf16(aSrcCharSet) && aCharSet->mSrcLen > 0 &&
        ulnCharSetConvWcharEndian(aCharSet, aCharSet->mSrc, aCharSet->mSrcLen) != 0) {
        return ulnCharSetMemoryError(aFnContext, "ulnCharSet::ulConvert");
    }
    return 0;
}

int32_t ulnCharSetInvalidData(ulnFnContext *aFnContext)
{
    if (aFnContext != nullptr) {
        ulnError(aFnContext, ULN_EI_S1090_INVALID_DATA);
    }
    return -1;
}

// The ASCII byte a character stands for (one byte, or a UTF-16 unit 0x00nn), else 0.
uint8_t ulnCharSetAsciiOf(const mtlModule *aModule, const uint8_t *aChar, int32_t aSize)
{
    // In a two-byte set the high byte comes first: 00 27 gives 0x27, the quote, while 27 00 gives
    // 0. The size test keeps a multi-byte character from being judged by its first byte.
    if (aModule->specialCharSize == 2) {
        return aSize == 2 && aChar[0] == 0 && aChar[1] < 0x80 ? aChar[1] : 0;
    }
    return aSize == 1 && aChar[0] < 0x80 ? aChar[0] : 0;
}

uint32_t ulnCharSetWidest(const mtlModule *aModule)
{
    // At least 1, because the result is a factor in buffer sizes.
    uint32_t sWidest = aModule->maxPrecision(1);
    return sWidest == 0 ? 1 : sWidest;
}

}  // namespace

ulnDbc *getDbcFromObj(void *aObject)
{
    if (aObject == nullptr) {
        return nullptr;
    }
    return ulnDiagFindDbc(static_cast<ulnObject *>(aObject));
}

void ulnCharSetInitialize(ulnCharSet *aCharSet) { memset(aCharSet, 0, sizeof(*aCharSet)); }

void ulnCharSetFinalize(ulnCharSet *aCharSet)
{
    // mSrc is not freed here: it is either the caller's memory or an alias of mSwappedSrc. The
    // zeroing afterwards leaves no stale pointer in the record.
    vqpMemFree(aCharSet->mConvertedText);
    vqpMemFree(aCharSet->mSwappedSrc);
    ulnCharSetInitialize(aCharSet);
}

const uint8_t *ulnCharSetGetConvertedText(const ulnCharSet *aCharSet)
{
    // The text has no guaranteed terminator, so it must be used together with
    // ulnCharSetGetConvertedTextLen.
    return aCharSet->mConvertedText != nullptr ? aCharSet->mConvertedText : aCharSet->mSrc;
}

int32_t ulnCharSetGetConvertedTextLen(const ulnCharSet *aCharSet) { return aCharSet->mConvertedLen; }

int32_t ulnCharSetConvWcharEndian(ulnCharSet *aCharSet, const uint8_t *aSrc, int32_t aSrcLen)
{
    void *sCopy = nullptr;
    if (aSrcLen < 0 || !VQP_RC_IS_SUCCESS(vqpMemAlloc(&sCopy, (size_t)aSrcLen + 1))) {
        return -1;
    }
    // The new copy is complete before the old one is freed, so aSrc may itself point into the
    // previous mSwappedSrc.
    ulnCharSetSwap(static_cast<uint8_t *>(sCopy), aSrc, aSrcLen);
    vqpMemFree(aCharSet->mSwappedSrc);
    aCharSet->mSwappedSrc = static_cast<uint8_t *>(sCopy);
    aCharSet->mSrc = aCharSet->mSwappedSrc;
    return 0;
}

int32_t ulnCharSetConvert(ulnCharSet *aCharSet, ulnFnContext *aFnContext, void *aObject, const mtlModule *aSrcCharSet,
                          const mtlModule *aDestCharSet, const void *aSrc, int32_t aSrcLen, int32_t aOption)
{
    int32_t sBegin = ulnCharSetBegin(aCharSet, aFnContext, aObject, &aSrcCharSet, &aDestCharSet, aSrc, aSrcLen);
    if (sBegin != 0) {
        return sBegin > 0 ? 0 : -1;
    }
    if (ulnCharSetSwapSource(aCharSet, aFnContext, aSrcCharSet, aOption) != 0) {
        return -1;
    }
    bool sSwapOut = (aOption & ULN_CHARSET_DEST_HOST_ORDER) != 0 && ulnCharSetIsUtf16(aDestCharSet);

    // For equal sets mConvertedLen already holds aSrcLen from ulnCharSetBegin. Without an output
    // swap nothing is allocated and ulnCharSetGetConvertedText hands back mSrc.
    if (ulnCharSetIsSame(aSrcCharSet, aDestCharSet)) {
        if (sSwapOut && aSrcLen > 0) {
            void *sCopy = nullptr;
            if (!VQP_RC_IS_SUCCESS(vqpMemAlloc(&sCopy, (size_t)aSrcLen))) {
                return ulnCharSetMemoryError(aFnContext, "ulnCharSet::ulConvert");
            }
            ulnCharSetSwap(static_cast<uint8_t *>(sCopy), aCharSet->mSrc, aSrcLen);
            aCharSet->mConvertedText = static_cast<uint8_t *>(sCopy);
        }
        return 0;
    }
    if (aSrcLen <= 0) {
        aCharSet->mConvertedLen = 0;
        return 0;
    }

    // Worst case: each source byte is a character of its own and grows to the widest target
    // character, so 10 bytes with a widest of 3 need 30. The product is formed in 64 bits so that
    // a long text meets the INT32_MAX test instead of wrapping.
    int64_t sSize = (int64_t)aSrcLen * ulnCharSetWidest(aDestCharSet);
    void   *sBuffer = nullptr;
    if (sSize > INT32_MAX || !VQP_RC_IS_SUCCESS(vqpMemCalloc(&sBuffer, 1, (size_t)sSize))) {
        return ulnCharSetMemoryError(aFnContext, "ulnCharSet::ulConvert");
    }
    // Stored before converting, so the record owns the buffer even if the conversion fails; the
    // next call or ulnCharSetFinalize frees it.
    aCharSet->mConvertedText = static_cast<uint8_t *>(sBuffer);

    int32_t sSrcRemain = aSrcLen;
    int32_t sDestRemain = (int32_t)sSize;
    if (vqiConvConvertBuffer(mtlGetIdnCharSet(aSrcCharSet), mtlGetIdnCharSet(aDestCharSet), aCharSet->mSrc,
                             &sSrcRemain, aCharSet->mConvertedText, &sDestRemain,
                             (aOption & ULN_CHARSET_CONVERT_STRICT) != 0 ? VQI_CONV_STRICT : 0) != 0 ||
        sSrcRemain != 0) {
        return ulnCharSetInvalidData(aFnContext);
    }
    // The converter counts the free space down: 30 bytes allocated with 18 left means 12 were
    // produced.
    aCharSet->mConvertedLen = (int32_t)sSize - sDestRemain;
    if (sSwapOut) {
        ulnCharSetSwap(aCharSet->mConvertedText, aCharSet->mConvertedText, aCharSet->mConvertedLen);
    }
    return 0;
}

int32_t ulnCharSetConvertUseBuffer(ulnCharSet *aCharSet, ulnFnContext *aFnContext, void *aObject,
                                   const mtlModule *aSrcCharSet, const mtlModule *aDestCharSet, const void *aSrc,
                                   int32_t aSrcLen, void *aDest, int32_t aDestLen, int32_t aOption)
{
    int32_t sBegin = ulnCharSetBegin(aCharSet, aFnContext, aObject, &aSrcCharSet, &aDestCharSet, aSrc, aSrcLen);
    if (sBegin != 0) {
        return sBegin > 0 ? 0 : -1;
    }
    if (ulnCharSetSwapSource(aCharSet, aFnContext, aSrcCharSet, aOption) != 0) {
        return -1;
    }
    bool     sSwapOut = (aOption & ULN_CHARSET_DEST_HOST_ORDER) != 0 && ulnCharSetIsUtf16(aDestCharSet);
    uint8_t *sDest = static_cast<uint8_t *>(aDest);
    aCharSet->mRemainderLen = 0;

    if (ulnCharSetIsSame(aSrcCharSet, aDestCharSet)) {
        // Copies what fits and returns 0 even when the text is cut: source 10 and target 6 give
        // mWrittenLen 6 while mConvertedLen stays 10, which shows the loss.
        int32_t sCount = aSrcLen < aDestLen ? aSrcLen : aDestLen;
        if (sCount > 0) {
            if (sSwapOut) {
                ulnCharSetSwap(sDest, aCharSet->mSrc, sCount);
            } else {
                memmove(sDest, aCharSet->mSrc, (size_t)sCount);
            }
        }
        aCharSet->mConsumedLen = sCount > 0 ? sCount : 0;
        aCharSet->mWrittenLen = aCharSet->mConsumedLen;
        return 0;
    }

    vqiConvCharSetId sSrcId = mtlGetIdnCharSet(aSrcCharSet);
    vqiConvCharSetId sDestId = mtlGetIdnCharSet(aDestCharSet);
    // From here mConvertedLen counts the target bytes produced, including those that did not fit,
    // so it can exceed mWrittenLen.
    aCharSet->mConvertedLen = 0;
    aCharSet->mConsumedLen = 0;
    aCharSet->mWrittenLen = 0;
    int32_t sSrcRemain = aSrcLen;
    int32_t sRc = 0;
    while (sSrcRemain > 0) {
        int32_t sRoom = aDestLen - aCharSet->mWrittenLen;
        // A split character has used up the room, so the loop comes here if source is left after
        // it. If the split character was the last one, the loop ends with 0 and its rest waits in
        // mRemainder.
        if (sRoom <= 0 || aCharSet->mRemainderLen > 0) {
            // The target is full: fail without a diagnostic, after counting the rest when asked.
            while ((aOption & ULN_CHARSET_MEASURE_ALL) != 0 && sSrcRemain > 0) {
                uint8_t sHold[ULN_CHARSET_REMAINDER_SIZE];
                int32_t sHoldRemain = ULN_CHARSET_REMAINDER_SIZE;
                int32_t sBefore = sSrcRemain;
                // A conversion error or a step that uses no source ends the count early, leaving
                // mConvertedLen a partial sum.
                if (vqiConvConvertCharSet2(sSrcId, sDestId, aCharSet->mSrc + (aSrcLen - sSrcRemain), &sSrcRemain,
                                           sHold, &sHoldRemain, 0) != 0 ||
                    sSrcRemain == sBefore) {
                    break;
                }
                aCharSet->mConvertedLen += ULN_CHARSET_REMAINDER_SIZE - sHoldRemain;
            }
            sRc = -1;
            break;
        }
        // With 4 bytes or fewer left the next character might not fit, so it is built in sHold and
        // divided afterwards; with more room the converter writes straight into aDest.
        bool     sHeld = sRoom <= 4;
        uint8_t  sHold[ULN_CHARSET_REMAINDER_SIZE];
        uint8_t *sOut = sHeld ? sHold : sDest + aCharSet->mWrittenLen;
        int32_t  sOutRemain = sHeld ? ULN_CHARSET_REMAINDER_SIZE : sRoom;
        int32_t  sOutBefore = sOutRemain;
        int32_t  sBefore = sSrcRemain;
        if (vqiConvConvertCharSet2(sSrcId, sDestId, aCharSet->mSrc + (aSrcLen - sSrcRemain), &sSrcRemain, sOut,
                                   &sOutRemain, 0) != 0) {
            if (aFnContext != nullptr) {
                ulnError(aFnContext, ULN_EI_HY000_CONVERT_CHARSET, sSrcId, sDestId, sSrcRemain, sHeld ? -1 : 0);
            }
            sRc = -1;
            break;
        }
        int32_t sProduced = sOutBefore - sOutRemain;
        // Swapping before the split puts both parts, the one in aDest and the one in mRemainder,
        // in the wanted byte order.
        if (sSwapOut) {
            ulnCharSetSwap(sOut, sOut, sProduced);
        }
        aCharSet->mConsumedLen += sBefore - sSrcRemain;
        aCharSet->mConvertedLen += sProduced;
        if (sHeld) {
            // With room 2 and a character of 3 bytes, 2 go to aDest and 1 to mRemainder.
            // mWrittenLen grows by 2, mConvertedLen has grown by 3, and the source character
            // counts as consumed.
            int32_t sFits = sProduced < sRoom ? sProduced : sRoom;
            memcpy(sDest + aCharSet->mWrittenLen, sHold, (size_t)sFits);
            aCharSet->mWrittenLen += sFits;
            if (sFits < sProduced) {
                aCharSet->mRemainderLen = sProduced - sFits;
                memcpy(aCharSet->mRemainder, sHold + sFits, (size_t)aCharSet->mRemainderLen);
            }
        } else {
            aCharSet->mWrittenLen += sProduced;
        }
    }
    if (sRc == 0) {
        ULN_TRACE_LOG(aFnContext, ULN_TRACE_LOG_LEVEL_HIGH, aDest, aCharSet->mWrittenLen, "ulnCharSetConvertU",
                      " [%5d to %5d]", (int)aSrcCharSet->mId, (int)aDestCharSet->mId);
    } else {
        ULN_TRACE_LOG(aFnContext, ULN_TRACE_LOG_LEVEL_LOW, aCharSet->mSrc, aSrcLen, "ulnCharSetConvertU",
                      " [%5d to %5d] fail", (int)aSrcCharSet->mId, (int)aDestCharSet->mId);
    }
    return sRc;
}

int32_t ulnCharSetConvertNLiteral(ulnCharSet *aCharSet, ulnFnContext *aFnContext, const mtlModule *aSrcCharSet,
                                  const mtlModule *aDestCharSet, const void *aSrc, int32_t aSrcLen)
{
    aCharSet->mSrc = const_cast<uint8_t *>(static_cast<const uint8_t *>(aSrc));
    aCharSet->mSrcLen = aSrcLen;
    aCharSet->mConvertedLen = aSrcLen;
    ulnCharSetFreeConverted(aCharSet);
    // Unlike the two variants above, a null module is not replaced by the connection's: the text
    // is left as it is and the call succeeds.
    if (aSrcCharSet == nullptr || aDestCharSet == nullptr || ulnCharSetIsSame(aSrcCharSet, aDestCharSet) ||
        aSrcLen <= 0) {
        return 0;
    }
    if (aSrc == nullptr) {
        return -1;
    }
    // Kept N-literal bytes stay one for one; converted characters widen at most to the
    // target's widest character.
    int64_t sSize = (int64_t)aSrcLen * ulnCharSetWidest(aDestCharSet);
    void   *sBuffer = nullptr;
    if (sSize > INT32_MAX || !VQP_RC_IS_SUCCESS(vqpMemCalloc(&sBuffer, 1, (size_t)sSize))) {
        return ulnCharSetMemoryError(aFnContext, "ulnCharSet::convertNLiteral");
    }
    aCharSet->mConvertedText = static_cast<uint8_t *>(sBuffer);

    vqiConvCharSetId sSrcId = mtlGetIdnCharSet(aSrcCharSet);
    vqiConvCharSetId sDestId = mtlGetIdnCharSet(aDestCharSet);
    uint8_t         *sPosition = aCharSet->mSrc;
    uint8_t         *sFence = aCharSet->mSrc + aSrcLen;
    uint8_t         *sOut = aCharSet->mConvertedText;
    int32_t          sOutRemain = (int32_t)sSize;
    bool             sAfterN = false;
    bool             sInNLiteral = false;
    bool             sInLiteral = false;
    bool             sOpenedNLiteral = false;  // the quote just converted opened N'...'
    while (sPosition < sFence) {
        if (sOutRemain <= 0) {
            return ulnCharSetInvalidData(aFnContext);
        }
        uint8_t *sChar = sPosition;
        aSrcCharSet->nextCharPtr(&sPosition, sFence);
        // Forces at least one byte of progress, so that the loop ends whatever the module does
        // with a malformed character.
        if (sPosition <= sChar) {
            sPosition = sChar + 1;
        }
        int32_t sCharLen = (int32_t)(sPosition - sChar);
        uint8_t sAscii = ulnCharSetAsciiOf(aSrcCharSet, sChar, sCharLen);

        bool sKeep = false;
        if (sOpenedNLiteral) {
            sOpenedNLiteral = false;
            if (sAscii == '\'') {
                sInNLiteral = false;  // N'': an empty literal, converted like any text
            } else {
                sKeep = true;
            }
        } else if (sInNLiteral) {
            if (sAscii == '\'') {
                sInNLiteral = false;
            } else {
                sKeep = true;
            }
        } else if (sInLiteral) {
            sInLiteral = sAscii != '\'';
        } else if (sAscii == '\'') {
            // For N'ab' the N sets sAfterN, and the quote sets sInNLiteral and sOpenedNLiteral.
            // Then a and b are kept byte for byte, and the closing quote clears sInNLiteral. The N
            // and both quotes go through the converter.
            if (sAfterN) {
                sInNLiteral = true;
                sOpenedNLiteral = true;
            } else {
                sInLiteral = true;
            }
            sAfterN = false;
        } else {
            // Holds for the directly preceding character alone: in N 'a' the blank clears it and
            // the quote opens an ordinary literal.
            sAfterN = sAscii == 'N' || sAscii == 'n';
        }

        if (sKeep) {
            if (sCharLen > sOutRemain) {
                return ulnCharSetInvalidData(aFnContext);
            }
            memcpy(sOut, sChar, (size_t)sCharLen);
            sOut += sCharLen;
            sOutRemain -= sCharLen;
            continue;
        }
        int32_t sSrcRemain = (int32_t)(sFence - sChar);
        int32_t sOutBefore = sOutRemain;
        // The converter is offered the whole rest of the text but is used for one character at a
        // time; strict mode makes an unmappable one fail the call.
        if (vqiConvConvertCharSet2(sSrcId, sDestId, sChar, &sSrcRemain, sOut, &sOutRemain, VQI_CONV_STRICT) != 0) {
            return ulnCharSetInvalidData(aFnContext);
        }
        sOut += sOutBefore - sOutRemain;
        // The converter and the module agree on well-formed text; go by the converter.
        sPosition = sFence - sSrcRemain;
        if (sPosition <= sChar) {
            sPosition = sChar + sCharLen;
        }
    }
    aCharSet->mConvertedLen = (int32_t)(sOut - aCharSet->mConvertedText);
    return 0;
}

int32_t ulnCharSetValidOn(const mtlModule *aCharSet, uint8_t *aText, uint8_t *aEnd)
{
    uint8_t *sPosition = aText;
    while (sPosition < aEnd) {
        // Walks the text character by character and stops at the first one the module rejects.
        // Empty text passes, and the final test refuses a walk that went beyond aEnd.
        if (aCharSet->nextCharPtr(&sPosition, aEnd) != MTL_NEXT_CHAR_OK) {
            return -1;
        }
    }
    return sPosition == aEnd ? 0 : -1;
}

int32_t ulnCharSetValidOff(const mtlModule *aCharSet, uint8_t *aText, uint8_t *aEnd)
{
    (void)aCharSet;
    (void)aText;
    (void)aEnd;
    // Has the signature of ulnCharSetValidOn, so a caller can use either one; this one accepts any
    // text.
    return 0;
}
